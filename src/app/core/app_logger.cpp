#include "app_logger.h"

#include "app/base/async.h"
#include "app/base/console.h"
#include "app/base/file_utils.h"
#include "app/base/single_instance.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

AppLogger::AppLogger(Clock &clock)
    : m_clock(clock)
{
}

AppLogger::~AppLogger() { async::stopReportingTo(this); }

AppLogger &AppLogger::getInstance() { return SingleInstance<AppLogger>::get(); }

void AppLogger::record(LogLevel level, LogType type, const QString &message, const std::optional<QString> &error)
{
    log(level, type, message, error, std::nullopt);
}

void AppLogger::initialize(const QString &directory)
{
    // A second call does nothing, even with another directory, so the first directory stays in
    // force.
    if (m_initialized) {
        return;
    }
    // Has to be set before the loop, because fileNameFor dereferences m_directory without a check.
    m_directory = directory;
    FileUtils::makeOwnerOnlyDirectory(directory);
    for (auto type : kAllLogTypes) {
        m_files[index(type)] = fileNameFor(type);
        openSink(type);
    }
    // Puts the level filter back to info, so a level chosen before initialize does not survive it.
    // Stored settings must be applied afterwards.
    setDefaultLogLevelFilters();
    m_initialized = true;
    debug(QStringLiteral("日志系统初始化完成"));
    debug(QStringLiteral("日志文件路径: %1").arg(QDir::toNativeSeparators(directory)));
}

std::optional<QString> AppLogger::logFile(LogType type) const { return m_files[index(type)]; }

// Takes the day from the injected clock at the moment of the call: 5 March 2024 gives the type
// name followed by _20240305.log. The name is not recomputed at midnight, so a running program
// keeps writing to the file it opened.
QString AppLogger::fileNameFor(LogType type) const
{
    const QString date = m_clock.now().date().toString(QStringLiteral("yyyyMMdd"));
    return QDir(*m_directory).filePath(QStringLiteral("%1_%2.log").arg(logTypeName(type), date));
}

void AppLogger::openSink(LogType type)
{
    auto file = std::make_unique<QFile>(*m_files[index(type)]);
    // Append keeps what an earlier start on the same day wrote. A file that cannot be opened
    // leaves the sink null, which log() handles through its fallback, so a failure here does not
    // stop start-up.
    if (FileUtils::openOwnerOnly(*file, QIODevice::WriteOnly | QIODevice::Append)) {
        m_sinks[index(type)] = std::move(file);
    } else {
        m_sinks[index(type)].reset();
        consoleLine(QStringLiteral("写入日志失败: %1").arg(file->errorString()));
    }
}

void AppLogger::closeSink(LogType type)
{
    // Does nothing to a sink that is already null, but the file name is cleared either way, so
    // logFile() is empty until the type is opened again.
    if (auto &sink = m_sinks[index(type)]) {
        sink->flush();
        sink->close();
        sink.reset();
    }
    m_files[index(type)].reset();
}

void AppLogger::cleanLogs(LogType type)
{
    if (!m_directory || !QFileInfo(*m_directory).isDir()) {
        return;
    }
    // The file is closed before the deletion loop, since Windows normally refuses to delete a file
    // that is still open. The history is cleared too, and stays cleared if a deletion below
    // throws.
    closeSink(type);
    m_history[index(type)].clear();

    // The underscore belongs to the prefix so that a type whose name merely begins with this
    // type's name keeps its files.
    const QString prefix = logTypeName(type) + QLatin1Char('_');
    const QDir dir(*m_directory);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".log"))) {
            continue;
        }
        QFile file(entry.absoluteFilePath());
        if (!file.remove()) {
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(entry.absoluteFilePath(), file.errorString()).toStdString());
        }
    }

    m_files[index(type)] = fileNameFor(type);
    openSink(type);
}

const std::deque<LogEntry> &AppLogger::history(LogType type) const { return m_history[index(type)]; }

void AppLogger::setLogFilter(LogType type, bool enabled) { m_typeFilters[index(type)] = enabled; }

bool AppLogger::isLogTypeEnabled(LogType type) const { return m_typeFilters[index(type)]; }

bool AppLogger::isLevelEnabled(LogLevel level) const { return m_levels[static_cast<std::size_t>(level)]; }

void AppLogger::setMinLogLevel(LogLevel level)
{
    // Relies on the enumerators rising in severity. With info as the minimum, debug becomes false
    // while info, warning and error become true.
    for (auto each : kAllLogLevels) {
        m_levels[static_cast<std::size_t>(each)] = each >= level;
    }
}

void AppLogger::setDefaultLogLevelFilters() { setMinLogLevel(LogLevel::info); }

void AppLogger::log(LogLevel level, LogType type, const QString &message, const std::optional<QString> &error,
    const std::optional<QString> &stackTrace)
{
    // Both filters must pass. A rejected record is dropped before the history as well, so turning
    // a filter on later does not bring it back.
    if (!isLevelEnabled(level) || !isLogTypeEnabled(type)) {
        return;
    }
    LogEntry entry { m_clock.now(), level, type, message, error, stackTrace };
    // The text is built before the entry is moved into the history, because the entry may not be
    // read afterwards.
    const QString line = entry.toString();
    auto &history = m_history[index(type)];
    history.push_back(std::move(entry));
    // One record is added per call, so removing one is enough to hold the limit: the 1001st record
    // pushes out the oldest.
    if (history.size() > kHistoryLimit) {
        history.pop_front();
    }

    if (!m_initialized) {
        consoleLine(line);
        return;
    }
    try {
        QFile *sink = m_sinks[index(type)].get();
        QString text = line;
        // Without a file of its own the record goes to the app file, with its type appended so
        // that the reader can still tell the channel.
        if (!sink) {
            sink = m_sinks[index(LogType::app)].get();
            text += QStringLiteral(" - LogType.") + logTypeName(type);
        }
        if (!sink) {
            consoleLine(QStringLiteral("日志写入失败: 未找到类型 LogType.%1 对应的日志文件，且 app 日志文件也不可用")
                            .arg(logTypeName(type)));
            return;
        }
        const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
        // A short write counts as a failure too. The exception ends in the catch below and becomes
        // a console line, so callers of the logger do not see a failed write.
        if (sink->write(bytes) != bytes.size()) {
            throw std::runtime_error(sink->errorString().toStdString());
        }
        // Flushed per record so that a crash or kill never loses the lines that explain it.
        sink->flush();
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("写入日志失败: %1").arg(QString::fromUtf8(failure.what())));
    }
}

void AppLogger::debug(const QString &message)
{
    log(LogLevel::debug, LogType::app, message, std::nullopt, std::nullopt);
}
void AppLogger::debug(const QString &message, LogType type)
{
    log(LogLevel::debug, type, message, std::nullopt, std::nullopt);
}
void AppLogger::debug(const QString &message, const QString &error)
{
    log(LogLevel::debug, LogType::app, message, error, std::nullopt);
}
void AppLogger::info(const QString &message) { log(LogLevel::info, LogType::app, message, std::nullopt, std::nullopt); }
void AppLogger::info(const QString &message, LogType type)
{
    log(LogLevel::info, type, message, std::nullopt, std::nullopt);
}
void AppLogger::info(const QString &message, const QString &error)
{
    log(LogLevel::info, LogType::app, message, error, std::nullopt);
}
void AppLogger::warning(const QString &message)
{
    log(LogLevel::warning, LogType::app, message, std::nullopt, std::nullopt);
}
void AppLogger::warning(const QString &message, LogType type)
{
    log(LogLevel::warning, type, message, std::nullopt, std::nullopt);
}
void AppLogger::warning(const QString &message, const QString &error)
{
    log(LogLevel::warning, LogType::app, message, error, std::nullopt);
}
void AppLogger::error(const QString &message)
{
    log(LogLevel::error, LogType::app, message, std::nullopt, std::nullopt);
}

void AppLogger::error(const QString &message, LogType type, const std::optional<QString> &error)
{
    log(LogLevel::error, type, message, error, std::nullopt);
}

void AppLogger::error(const QString &message, const QString &error, const std::optional<QString> &stackTrace)
{
    log(LogLevel::error, LogType::app, message, error, stackTrace);
}

void AppLogger::debugLog(const QString &message, LogType type, const std::optional<QString> &error)
{
    log(LogLevel::debug, type, message, error, std::nullopt);
}

void AppLogger::infoLog(const QString &message, LogType type, const std::optional<QString> &error)
{
    log(LogLevel::info, type, message, error, std::nullopt);
}

void AppLogger::warningLog(const QString &message, LogType type, const std::optional<QString> &error)
{
    log(LogLevel::warning, type, message, error, std::nullopt);
}

void AppLogger::errorLog(
    const QString &message, LogType type, const std::optional<QString> &error, const std::optional<QString> &stackTrace)
{
    log(LogLevel::error, type, message, error, stackTrace);
}

void AppLogger::infoStatic(const QString &message) { getInstance().info(message); }
void AppLogger::warningStatic(const QString &message) { getInstance().warning(message); }

void AppLogger::errorStatic(const QString &message, const std::optional<QString> &error)
{
    // Calls log() directly because the error is optional here, while the two-text form of error()
    // needs an actual string.
    getInstance().log(LogLevel::error, LogType::app, message, error, std::nullopt);
}
