#pragma once

#include "app/core/service_tasks/types/service_task.h"
#include "app/core/service_tasks/types/task_services.h"

#include <functional>

// Asks the account server for the user's node before a start; the node becomes the
// selected one when the user has not chosen one.
class AuthenticateTask final : public ServiceTask
{
public:
    using OnAuthFailed = std::function<void(const QString &message, std::optional<int> code)>;
    using OnAuthenticated = std::function<void(const NodeModel &node)>;

    AuthenticateTask(QString id, OnAuthFailed onAuthFailed, OnAuthenticated onAuthenticated, TaskServices services);

protected:
    QCoro::Task<TaskResult> execute() override;

private:
    TaskResult fail(const QString &message, std::optional<int> code);

    OnAuthFailed m_onAuthFailed;
    OnAuthenticated m_onAuthenticated;
    TaskServices m_services;
};
