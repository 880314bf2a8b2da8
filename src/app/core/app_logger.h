#pragma once

#include "app/base/clock.h"
#include "app/base/log_entry.h"
#include "app/base/log_sink.h"

#include <QFile>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <optional>

// The program's one log service. Each log type has its own file per start, named after the
// day it was opened; two independent filters (by level and by type) decide what is written.
// Every record is also kept in a bounded per-type memory history.
class AppLogger : public LogSink
{
public:
    static constexpr std::size_t kHistoryLimit = 1000;

    explicit AppLogger(Clock &clock = Clock::system());
    AppLogger(const AppLogger &) = delete;
    AppLogger &operator=(const AppLogger &) = delete;
    ~AppLogger();

    static AppLogger &getInstance();

    void initialize(const QString &directory);
    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    [[nodiscard]] std::optional<QString> logDirectory() const { return m_directory; }
    [[nodiscard]] std::optional<QString> logFile(LogType type) const;

    // The short forms: a LogType as second argument names the channel, any other text is the error.
    void debug(const QString &message);
    void debug(const QString &message, LogType type);
    void debug(const QString &message, const QString &error);
    void info(const QString &message);
    void info(const QString &message, LogType type);
    void info(const QString &message, const QString &error);
    void warning(const QString &message);
    void warning(const QString &message, LogType type);
    void warning(const QString &message, const QString &error);
    void error(const QString &message);
    void error(const QString &message, LogType type, const std::optional<QString> &error = std::nullopt);
    void error(const QString &message, const QString &error, const std::optional<QString> &stackTrace = std::nullopt);

    void debugLog(const QString &message, LogType type, const std::optional<QString> &error = std::nullopt);
    void infoLog(const QString &message, LogType type, const std::optional<QString> &error = std::nullopt);
    void warningLog(const QString &message, LogType type, const std::optional<QString> &error = std::nullopt);
    void errorLog(const QString &message, LogType type, const std::optional<QString> &error,
        const std::optional<QString> &stackTrace);

    // The sink's one entry, for the pieces below that log through it.
    void record(LogLevel level, LogType type, const QString &message, const std::optional<QString> &error) override;

    static void infoStatic(const QString &message);
    static void warningStatic(const QString &message);
    static void errorStatic(const QString &message, const std::optional<QString> &error = std::nullopt);

    void setLogFilter(LogType type, bool enabled);
    [[nodiscard]] bool isLogTypeEnabled(LogType type) const;
    [[nodiscard]] bool isLevelEnabled(LogLevel level) const;
    // Every level at or above `level` on, every level below it off.
    void setMinLogLevel(LogLevel level);
    void setDefaultLogLevelFilters();

    // Deletes every earlier file of the type and reopens today's. Throws std::runtime_error
    // when a file cannot be deleted; the type is then left without a file.
    void cleanLogs(LogType type);

    [[nodiscard]] const std::deque<LogEntry> &history(LogType type) const;

private:
    void log(LogLevel level, LogType type, const QString &message, const std::optional<QString> &error,
        const std::optional<QString> &stackTrace);
    void openSink(LogType type);
    void closeSink(LogType type);
    [[nodiscard]] QString fileNameFor(LogType type) const;

    static std::size_t index(LogType type) { return static_cast<std::size_t>(type); }

    Clock &m_clock;
    bool m_initialized = false;
    std::optional<QString> m_directory;
    std::array<std::optional<QString>, 6> m_files;
    std::array<std::unique_ptr<QFile>, 6> m_sinks;
    std::array<bool, 6> m_typeFilters { true, true, true, true, true, true };
    std::array<bool, 4> m_levels { false, true, true, true };
    std::array<std::deque<LogEntry>, 6> m_history;
};
