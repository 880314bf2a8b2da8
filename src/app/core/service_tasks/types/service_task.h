#pragma once

#include "app/base/clock.h"
#include "app/base/completion.h"
#include "task_types.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// A long, state-changing operation that runs once on the task queue. Subclasses implement
// `execute`; the queue runs it through `internalExecute`, which bounds it by the time-out and
// turns errors into failed results.
class ServiceTask : public std::enable_shared_from_this<ServiceTask>
{
public:
    ServiceTask(QString id, QString name, TaskPriority priority, std::chrono::milliseconds timeout);
    virtual ~ServiceTask() = default;
    ServiceTask(const ServiceTask &) = delete;
    ServiceTask &operator=(const ServiceTask &) = delete;

    [[nodiscard]] const QString &id() const { return m_id; }
    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] TaskPriority priority() const { return m_priority; }
    [[nodiscard]] std::chrono::milliseconds timeout() const { return m_timeout; }
    [[nodiscard]] TaskStatus status() const { return m_status; }
    [[nodiscard]] const std::optional<TaskResult> &result() const { return m_result; }

    // Completes once with the final result; callers that arrive later get it at once.
    [[nodiscard]] Completion<TaskResult> waitForCompletion() const { return m_completion; }

    // Throws std::logic_error ("任务状态错误：{status}") when the task is not pending. The result
    // is "任务超时" once the time-out passes; the work itself is not cancelled: it runs on, and
    // its callbacks still report what it did, late.
    QCoro::Task<TaskResult> internalExecute(Clock &clock);

    [[nodiscard]] QString toString() const;

protected:
    virtual QCoro::Task<TaskResult> execute() = 0;

private:
    TaskResult finish(TaskResult result);
    // Runs `execute` while holding `self`: a task abandoned at its time-out stays alive until
    // its own work has ended, however soon its owners let go of it.
    static QCoro::Task<TaskResult> executeHolding(std::shared_ptr<ServiceTask> self);

    QString m_id;
    QString m_name;
    TaskPriority m_priority;
    std::chrono::milliseconds m_timeout;
    TaskStatus m_status = TaskStatus::pending;
    std::optional<TaskResult> m_result;
    Completion<TaskResult> m_completion;
};
