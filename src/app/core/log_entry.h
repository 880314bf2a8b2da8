#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

enum class LogLevel { debug, info, warning, error };
enum class LogType { app, http, mihomo, subscribe, helper, core };

inline constexpr std::array<LogType, 6> kAllLogTypes { LogType::app, LogType::http, LogType::mihomo, LogType::subscribe,
    LogType::helper, LogType::core };
inline constexpr std::array<LogLevel, 4> kAllLogLevels { LogLevel::debug, LogLevel::info, LogLevel::warning,
    LogLevel::error };

// "app", "http", ...: file names and configuration keys.
[[nodiscard]] QString logTypeName(LogType type);
[[nodiscard]] std::optional<LogType> logTypeFromName(const QString &name);
// "debug", "info", ...: configuration values.
[[nodiscard]] QString logLevelName(LogLevel level);
[[nodiscard]] std::optional<LogLevel> logLevelFromName(const QString &name);

// One log record, immutable once built.
struct LogEntry {
    QDateTime time;
    LogLevel level = LogLevel::info;
    LogType type = LogType::app;
    QString message;
    std::optional<QString> error;
    std::optional<QString> stackTrace;

    // "[yyyy-MM-dd HH:mm:ss.zzz] [LEVEL] [TYPE] message - error\nstack"
    [[nodiscard]] QString toString() const;
};
