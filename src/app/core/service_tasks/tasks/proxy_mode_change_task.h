#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Switches the running core between rule, global and direct routing.
class ProxyModeChangeTask final : public ServiceTask
{
public:
    using OnComplete = std::function<void(bool success, const QString &message, const QString &mode)>;

    ProxyModeChangeTask(
        QString oldMode, QString id, QString newMode, OnComplete onComplete, bool tunMode, TaskServices services);

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    // Handed back through the callback when the switch fails; on success it appears only in the
    // result data.
    QString m_oldMode;
    QString m_newMode;
    OnComplete m_onComplete;
    bool m_tunMode;
    TaskServices m_services;
};
