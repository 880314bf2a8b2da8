#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Clears the system proxy when asked, then stops the core.
class ProxyStopTask final : public ServiceTask
{
public:
    using OnComplete = std::function<void(bool success, const QString &message)>;

    ProxyStopTask(bool shouldClearSystemProxy, QString id, OnComplete onComplete, TaskServices services);

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    // When false the system proxy is left untouched, and the result reports it as not cleared.
    bool m_shouldClearSystemProxy;
    OnComplete m_onComplete;
    TaskServices m_services;
};
