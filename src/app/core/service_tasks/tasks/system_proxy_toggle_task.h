#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Switches the system proxy on (to the core's port) or off.
class SystemProxyToggleTask final : public ServiceTask
{
public:
    using OnComplete = std::function<void(bool success, const QString &message, bool systemProxyEnabled)>;

    SystemProxyToggleTask(
        bool enable, int httpPort, QString id, OnComplete onComplete, int socksPort, TaskServices services);

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    bool m_enable;
    int m_httpPort;
    OnComplete m_onComplete;
    int m_socksPort;
    // A struct of references: copying it copies no service, so the services must outlive the task.
    TaskServices m_services;
};
