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
    return {};
}

std::optional<LogType> logTypeFromName(const QString &name)
{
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
// Besides line breaks, the bidirectional embeddings, overrides and isolates: a node name
// holding U+202E would show the rest of the line backwards, so that a record reads as
// something else than it says.
bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f) || unit == 0x2028 || unit == 0x2029
        || (unit >= 0x202a && unit <= 0x202e) || (unit >= 0x2066 && unit <= 0x2069);
}

// A backslash that would read as the start of one of our escapes ("\n", "\x1b", "\\"):
// doubled, so that a text holding the two characters "\n" cannot pass for an escaped line
// break. Any other backslash, as in a Windows path, stays as it is.
bool opensEscape(const QString &text, qsizetype i)
{
    if (text.at(i) != QLatin1Char('\\')) {
        return false;
    }
    if (i + 1 >= text.size()) {
        return false;
    }
    const char16_t next = text.at(i + 1).unicode();
    return next == u'n' || next == u'r' || next == u't' || next == u'x' || next == u'u' || next == u'\\';
}

bool needsEscaping(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isControl(text.at(i).unicode()) || opensEscape(text, i)) {
            return true;
        }
    }
    return false;
}
} // namespace

QString escapeControlCharacters(const QString &text)
{
    if (!needsEscaping(text)) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t unit = c.unicode();
        if (opensEscape(text, i)) {
            out += QStringLiteral("\\\\");
        } else if (!isControl(unit)) {
            out += c;
        } else if (unit == u'\n') {
            out += QStringLiteral("\\n");
        } else if (unit == u'\r') {
            out += QStringLiteral("\\r");
        } else if (unit == u'\t') {
            out += QStringLiteral("\\t");
        } else if (unit <= 0xff) {
            out += QStringLiteral("\\x%1").arg(static_cast<uint>(unit), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(unit), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString LogEntry::toString() const
{
    QString line = QStringLiteral("[%1] [%2] [%3] %4")
                       .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), logLevelName(level).toUpper(),
                           logTypeName(type).toUpper(), escapeControlCharacters(message));
    if (error) {
        line += QStringLiteral(" - ") + escapeControlCharacters(*error);
    }
    if (stackTrace) {
        line += QLatin1Char('\n') + *stackTrace;
    }
    return line;
}
