#include "system_proxy_toggle_task.h"

#include "app/core/app_logger.h"

#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
constexpr auto kTaskTimeout = 15s;
} // namespace

// The ports matter only when enabling; disabling ignores them.
SystemProxyToggleTask::SystemProxyToggleTask(
    bool enable, int httpPort, QString id, OnComplete onComplete, int socksPort, TaskServices services)
    : ServiceTask(std::move(id), enable ? QStringLiteral("启用系统代理") : QStringLiteral("禁用系统代理"),
        TaskPriority::normal, kTaskTimeout)
    , m_enable(enable)
    , m_httpPort(httpPort)
    , m_onComplete(std::move(onComplete))
    , m_socksPort(socksPort)
    , m_services(services)
{
}

QCoro::Task<TaskResult> SystemProxyToggleTask::execute()
{
    QString message;
    try {
        if (!m_enable) {
            const bool cleared = co_await m_services.systemProxy.clearSystemProxy();
            if (cleared) {
                message = QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "系统代理已禁用"));
                m_onComplete(true, message, false);
                co_return TaskResult::success(
                    { { QStringLiteral("disableTime"), tasksupport::timeText(m_services.clock) } }, message);
            }
            message = QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "禁用系统代理失败"));
            m_onComplete(false, message, true);
            co_return TaskResult::failure(message);
        }
        m_services.logger.info(
            QStringLiteral("启用系统代理: HTTP端口 %1, SOCKS端口 %2").arg(m_httpPort).arg(m_socksPort));
        const bool set = co_await m_services.systemProxy.setSystemProxy(m_httpPort, m_socksPort);
        if (set) {
            message = QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "系统代理已启用"));
            m_onComplete(true, message, true);
            co_return TaskResult::success(
                { { QStringLiteral("httpPort"), m_httpPort }, { QStringLiteral("socksPort"), m_socksPort },
                    { QStringLiteral("enableTime"), tasksupport::timeText(m_services.clock) } },
                message);
        }
        message = QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "启用系统代理失败"));
        m_onComplete(false, message, false);
        co_return TaskResult::failure(message);
    } catch (const std::exception &error) {
        message = QStringLiteral("系统代理设置异常: %1").arg(tasksupport::errorText(error));
    }
    m_onComplete(false, message, !m_enable);
    co_return TaskResult::failure(message);
}
