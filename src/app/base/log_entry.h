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

    // "[yyyy-MM-dd HH:mm:ss.zzz] [LEVEL] [TYPE] message - error\nstack". Message and error
    // are written with their control characters escaped, so one record stays one line.
    [[nodiscard]] QString toString() const;
};

// Node names, server messages and core texts reach log records as they came: escaping line
// breaks and the other control characters (C0, DEL, C1, the Unicode line and paragraph
// separators, the bidirectional embeddings, overrides and isolates) keeps such a text from
// writing a record of its own or reordering the one it is in. "\n", "\r" and "\t" are
// written so; any other as "\x1b" or "\u202e"; a backslash that would open such an escape
// is doubled.
[[nodiscard]] QString escapeControlCharacters(const QString &text);
