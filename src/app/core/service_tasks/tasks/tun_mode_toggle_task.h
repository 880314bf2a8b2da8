#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Switches TUN mode: deferred while stopped, an elevated restart of the app when elevation
// is missing, otherwise a core restart with the new state.
class TunModeToggleTask final : public ServiceTask
{
public:
    using OnComplete = std::function<void(bool success, const QString &message, bool tunMode)>;

    TunModeToggleTask(bool serviceRunning, bool tunMode, QString id, OnComplete onComplete, TaskServices services);

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    TaskResult finish(bool success, const QString &message, bool state, QVariantMap data = {});

    bool m_serviceRunning;
    bool m_tunMode;
    OnComplete m_onComplete;
    TaskServices m_services;
};
