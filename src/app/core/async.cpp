/*
 * Wraps a task that nobody awaits in a coroutine that logs whatever escapes from it.
 */
#include "async.h"

#include "app_logger.h"

namespace
{
// Both parameters are taken by value so that they live in the coroutine frame after startDetached
// has returned.
QCoro::Task<> runDetached(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        AppLogger::getInstance().error(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(error.what())));
    } catch (...) {
        AppLogger::getInstance().error(QStringLiteral("%1: unknown error").arg(what));
    }
}
} // namespace

void async::startDetached(QCoro::Task<> task, const QString &what) { runDetached(std::move(task), what); }
