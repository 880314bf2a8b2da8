#include "log_entry.h"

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

QString LogEntry::toString() const
{
    QString line = QStringLiteral("[%1] [%2] [%3] %4")
                       .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), logLevelName(level).toUpper(),
                           logTypeName(type).toUpper(), message);
    if (error) {
        line += QStringLiteral(" - ") + *error;
    }
    if (stackTrace) {
        line += QLatin1Char('\n') + *stackTrace;
    }
    return line;
}
