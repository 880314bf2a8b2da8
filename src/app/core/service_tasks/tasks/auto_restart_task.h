#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Brings a dead core back with escalating retries, then restores the proxy mode.
class AutoRestartTask final : public ServiceTask
{
public:
    using OnComplete = std::function<void(bool success, const QString &message)>;

    AutoRestartTask(QString id, OnComplete onComplete, QString proxyMode, bool systemProxyEnabled, bool tunMode,
        TaskServices services);

    [[nodiscard]] bool systemProxyEnabled() const { return m_systemProxyEnabled; }

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    // Both helpers return no value on success and the error text on failure.
    QCoro::Task<std::optional<QString>> restart();
    QCoro::Task<std::optional<QString>> resetChannel();

    OnComplete m_onComplete;
    QString m_proxyMode;
    bool m_systemProxyEnabled;
    bool m_tunMode;
    TaskServices m_services;
};
