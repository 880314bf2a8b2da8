#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Zeroes the core's traffic counters.
class TrafficResetTask final : public ServiceTask
{
public:
    using OnComplete = std::function<void(bool success, const QString &message)>;

    TrafficResetTask(QString id, OnComplete onComplete, TaskServices services);

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    // Must hold a callable: `execute` invokes it without testing for an empty function.
    OnComplete m_onComplete;
    TaskServices m_services;
};
