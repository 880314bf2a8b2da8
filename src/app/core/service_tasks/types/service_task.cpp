/*
 * Takes a task from pending to one final result. internalExecute checks the status, runs the
 * subclass's execute against the time limit, and hands its result, a time-out or a caught
 * exception to finish, which records the outcome and resolves the completion. The status is the
 * guard: once it leaves pending, nothing here sets it back, so a task object runs once.
 */
#include "service_task.h"

#include "app/base/async.h"

#include <stdexcept>

QString toText(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::high:
        return QStringLiteral("TaskPriority.high");
    case TaskPriority::normal:
        return QStringLiteral("TaskPriority.normal");
    case TaskPriority::low:
        return QStringLiteral("TaskPriority.low");
    }
    return {};
}

QString toText(TaskStatus status)
{
    switch (status) {
    case TaskStatus::pending:
        return QStringLiteral("TaskStatus.pending");
    case TaskStatus::running:
        return QStringLiteral("TaskStatus.running");
    case TaskStatus::completed:
        return QStringLiteral("TaskStatus.completed");
    case TaskStatus::failed:
        return QStringLiteral("TaskStatus.failed");
    case TaskStatus::cancelled:
        return QStringLiteral("TaskStatus.cancelled");
    }
    return {};
}

ServiceTask::ServiceTask(QString id, QString name, TaskPriority priority, std::chrono::milliseconds timeout)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_priority(priority)
    , m_timeout(timeout)
{
}

QString ServiceTask::toString() const
{
    return QStringLiteral("ServiceTask(id: %1, name: %2, priority: %3, status: %4)")
        .arg(m_id, m_name, toText(m_priority), toText(m_status));
}

TaskResult ServiceTask::finish(TaskResult result)
{
    // Status and result are stored before the completion is resolved, so a waiter resumed by it
    // already reads the final state. A time-out counts as failed.
    m_status = result.isSuccess ? TaskStatus::completed : TaskStatus::failed;
    m_result = result;
    m_completion.complete(result);
    return result;
}

// Taking self by value puts it in the coroutine frame, which owns the task until execute ends; a
// reference would own nothing.
QCoro::Task<TaskResult> ServiceTask::executeHolding(std::shared_ptr<ServiceTask> self)
{
    co_return co_await self->execute();
}

QCoro::Task<TaskResult> ServiceTask::internalExecute(Clock &clock)
{
    // Thrown outside the try, so it reaches the caller and leaves the status and result of the
    // earlier run untouched.
    if (m_status != TaskStatus::pending) {
        throw std::logic_error(QStringLiteral("任务状态错误：%1").arg(toText(m_status)).toStdString());
    }
    // Set before the first suspension, so a second call made while the work waits is refused.
    m_status = TaskStatus::running;
    try {
        // On time-out the work is abandoned, not cancelled: its effects stay, its result is dropped.
        // A task owned by the queue is kept alive by its own work until that work ends.
        std::shared_ptr<ServiceTask> self = weak_from_this().lock();
        // self is null for a task that no shared_ptr owns; its caller must then keep it alive
        // until the work ends.
        QCoro::Task<TaskResult> work = self ? executeHolding(std::move(self)) : execute();
        auto result = co_await async::withTimeout(std::move(work), m_timeout, clock);
        co_return finish(result ? std::move(*result) : TaskResult::failure(QStringLiteral("任务超时")));
    } catch (const std::exception &error) {
        co_return finish(TaskResult::failure(QStringLiteral("执行异常: %1").arg(QString::fromUtf8(error.what()))));
    }
}
