/*
 * Converts log types and levels to and from their names and renders a record as text. The name
 * functions are the single source for both directions: the reverse lookups search the header's
 * arrays through them, and toString upper-cases their results. Message and error pass through the
 * escaping function on their way into the line.
 */
#include "log_entry.h"

#include <algorithm>

QString logTypeName(LogType type)
{
    switch (type) {
    case LogType::app:
        return QStringLiteral("app");
    case LogType::http:
        return QStringLiteral("http");
    case LogType::mihomo:
        return QStringLiteral("mihomo");
    case LogType::subscribe:
        return QStringLiteral("subscribe");
    case LogType::helper:
        return QStringLiteral("helper");
    case LogType::core:
        return QStringLiteral("core");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

std::optional<LogType> logTypeFromName(const QString &name)
{
    // A new type must also be added to kAllLogTypes, or its name is never found here. The match is
    // exact, so "App" gives nullopt.
    for (auto type : kAllLogTypes) {
        if (logTypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::warning:
        return QStringLiteral("warning");
    case LogLevel::error:
        return QStringLiteral("error");
    }
    return {};
}

std::optional<LogLevel> logLevelFromName(const QString &name)
{
    for (auto level : kAllLogLevels) {
        if (logLevelName(level) == name) {
            return level;
        }
    }
    return std::nullopt;
}

namespace
{
bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f) || unit == 0x2028 || unit == 0x2029;
}
} // namespace

QString escapeControlCharacters(const QString &text)
{
    // Ordinary text is returned as it came, sharing its data instead of building a copy.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); })) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (!isControl(unit)) {
            out += c;
        } else if (unit == u'\n') {
            out += QStringLiteral("\\n");
        } else if (unit == u'\r') {
            out += QStringLiteral("\\r");
        } else if (unit == u'\t') {
            out += QStringLiteral("\\t");
        } else if (unit <= 0xff) {
            // Padded to two hex digits, so 0x07 becomes "\x07" and not "\x7".
            out += QStringLiteral("\\x%1").arg(static_cast<uint>(unit), 2, 16, QLatin1Char('0'));
        } else {
            // Only U+2028 and U+2029 get this far, since every other unit isControl accepts is at
            // most 0x9f.
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(unit), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString LogEntry::toString() const
{
    // One arg call with all four strings replaces the markers in a single pass, so a "%1" inside
    // the message stays as written.
    QString line = QStringLiteral("[%1] [%2] [%3] %4")
                       .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), logLevelName(level).toUpper(),
                           logTypeName(type).toUpper(), escapeControlCharacters(message));
    if (error) {
        line += QStringLiteral(" - ") + escapeControlCharacters(*error);
    }
    if (stackTrace) {
        // The trace is added unescaped and keeps its own line breaks, so a record with a trace
        // spans several lines.
        line += QLatin1Char('\n') + *stackTrace;
    }
    return line;
}
