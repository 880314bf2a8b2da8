/*
 * Fetches the user's node from the account service and turns the answer into one callback and one
 * task result. The answer holds either a JSON error map or a node. An error map or an exception
 * leads to the failure callback; a node is stored as the selection only if there was none, and
 * then handed to the success callback.
 */
#include "authenticate_task.h"

#include "app/core/app_config_manager.h"
#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
constexpr auto kTaskTimeout = 30s;

QVariant nodeVariant(const NodeModel &node) { return QVariant::fromValue(node); }
} // namespace

AuthenticateTask::AuthenticateTask(
    QString id, OnAuthFailed onAuthFailed, OnAuthenticated onAuthenticated, TaskServices services)
    : ServiceTask(std::move(id), QStringLiteral("用户认证"), TaskPriority::high, kTaskTimeout)
    , m_onAuthFailed(std::move(onAuthFailed))
    , m_onAuthenticated(std::move(onAuthenticated))
    , m_services(services)
{
}

// Gives the callback and the task result the same text; used for exceptions only.
TaskResult AuthenticateTask::fail(const QString &message, std::optional<int> code)
{
    m_onAuthFailed(message, code);
    return TaskResult::failure(message);
}

QCoro::Task<TaskResult> AuthenticateTask::execute()
{
    try {
        // Read before the request, so the choice below rests on the selection as it stood when the
        // task began.
        const std::optional<NodeModel> previous = m_services.configManager.getSelectedNode();
        const auto answer = co_await m_services.account.fetchAuthUser();
        if (const Json *errorMap = std::get_if<Json>(&answer)) {
            // Defaults for an error map that lacks a field or has one of the wrong type:
            // {"errorCode": 401} alone gives code 401 with the default message.
            int code = 0;
            QString message = QStringLiteral("认证失败");
            if (errorMap->is_object()) {
                if (const auto it = errorMap->find("errorCode"); it != errorMap->end() && it->is_number()) {
                    code = it->get<int>();
                }
                if (const auto it = errorMap->find("errorMsg"); it != errorMap->end() && it->is_string()) {
                    message = json::qstr(it->get<std::string>());
                }
            }
            // The callback gets text and code separately, while the result carries both in one
            // string, so fail() does not fit here.
            m_onAuthFailed(message, code);
            co_return TaskResult::failure(QStringLiteral("用户认证失败: %1 (错误码: %2)").arg(message).arg(code));
        }
        const NodeModel &node = std::get<NodeModel>(answer);
        if (!previous) {
            m_services.configManager.setSelectedNode(node, false);
        }
        m_onAuthenticated(node);
        QVariantMap data { { QStringLiteral("authNode"), nodeVariant(node) },
            { QStringLiteral("useAuthNode"), !previous.has_value() } };
        if (previous) {
            data.insert(QStringLiteral("previousNode"), nodeVariant(*previous));
        }
        co_return TaskResult::success(
            data, QStringLiteral("用户认证成功，获取节点: %1").arg(node.name.value_or(QStringLiteral("未命名节点"))));
    } catch (const AuthRequestError &error) {
        // This handler has a status code to pass on; the general one below passes none.
        co_return fail(tasksupport::errorText(error), error.statusCode());
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("用户认证异常: %1").arg(tasksupport::errorText(error)), std::nullopt);
    }
}
