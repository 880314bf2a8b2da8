#include "async.h"

#include "console.h"

namespace
{
LogSink *failureSink = nullptr;

void reportFailure(const QString &message)
{
    if (failureSink) {
        failureSink->error(message);
        return;
    }
    consoleLine(LogEntry { Clock::system().now(), LogLevel::error, LogType::app, message, std::nullopt, std::nullopt }
                    .toString());
}

QCoro::Task<> runDetached(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        reportFailure(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(error.what())));
    } catch (...) {
        reportFailure(QStringLiteral("%1: unknown error").arg(what));
    }
}
} // namespace

void async::startDetached(QCoro::Task<> task, const QString &what) { runDetached(std::move(task), what); }

void async::reportFailuresTo(LogSink *sink) { failureSink = sink; }

void async::stopReportingTo(const LogSink *sink)
{
    if (failureSink == sink) {
        failureSink = nullptr;
    }
}
