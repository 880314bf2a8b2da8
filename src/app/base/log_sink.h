#pragma once

#include "log_entry.h"

#include <QString>

#include <optional>

// Where a piece below the logger sends its records. The logger implements it; the pieces that
// only log take this instead of the logger, so they need nothing above the base layer.
class LogSink
{
public:
    virtual void record(LogLevel level, LogType type, const QString &message, const std::optional<QString> &error) = 0;

    void debug(const QString &message) { record(LogLevel::debug, LogType::app, message, std::nullopt); }
    void info(const QString &message) { record(LogLevel::info, LogType::app, message, std::nullopt); }
    void warning(const QString &message) { record(LogLevel::warning, LogType::app, message, std::nullopt); }
    void error(const QString &message) { record(LogLevel::error, LogType::app, message, std::nullopt); }
    void error(const QString &message, const QString &error) { record(LogLevel::error, LogType::app, message, error); }

protected:
    LogSink() = default;
    LogSink(const LogSink &) = default;
    LogSink &operator=(const LogSink &) = default;
    ~LogSink() = default;
};
