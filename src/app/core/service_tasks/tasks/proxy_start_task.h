#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Configures the core with the current nodes, starts it and waits until it listens.
class ProxyStartTask final : public ServiceTask
{
public:
    using OnError = std::function<void(const QString &message)>;
    using OnStarted = std::function<void(const QVariantMap &data)>;

    ProxyStartTask(QString id, OnError onError, OnStarted onStarted, bool tunMode, TaskServices services);

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    // Retries the configuration update; an empty optional means success, a string is the error to
    // report.
    QCoro::Task<std::optional<QString>> configure();
    TaskResult fail(const QString &message);

    OnError m_onError;
    OnStarted m_onStarted;
    bool m_tunMode;
    TaskServices m_services;
};
