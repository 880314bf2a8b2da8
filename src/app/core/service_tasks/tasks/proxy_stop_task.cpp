#include "proxy_stop_task.h"

#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
constexpr auto kTaskTimeout = 30s;
// Lets the core release its ports before the result is reported.
constexpr auto kSettleAfterStop = 2s;
} // namespace

ProxyStopTask::ProxyStopTask(bool shouldClearSystemProxy, QString id, OnComplete onComplete, TaskServices services)
    : ServiceTask(std::move(id), QStringLiteral("停止代理服务"), TaskPriority::high, kTaskTimeout)
    , m_shouldClearSystemProxy(shouldClearSystemProxy)
    , m_onComplete(std::move(onComplete))
    , m_services(services)
{
}

QCoro::Task<TaskResult> ProxyStopTask::execute()
{
    QString message;
    try {
        bool proxyCleared = false;
        if (m_shouldClearSystemProxy) {
            try {
                proxyCleared = co_await m_services.systemProxy.clearSystemProxy();
            } catch (const std::exception &) {
                // The core is stopped even when the system proxy could not be cleared.
            }
        }
        const bool stopped = co_await m_services.coreManager.stopClash();
        if (stopped) {
            co_await m_services.clock.sleep(kSettleAfterStop);
            // A system proxy left pointing at the stopped core cuts the machine off: say so.
            message = m_shouldClearSystemProxy && !proxyCleared
                ? QStringLiteral(
                    QT_TRANSLATE_NOOP("TaskResult", "代理服务已停止，但系统代理未能恢复，请手动关闭系统代理"))
                : QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "代理服务已停止"));
            m_onComplete(true, message);
            co_return TaskResult::success({ { QStringLiteral("stopTime"), tasksupport::timeText(m_services.clock) },
                                              { QStringLiteral("systemProxyCleared"), proxyCleared } },
                message);
        }
        message = QStringLiteral("停止Clash核心失败: %1").arg(m_services.coreManager.errorMessage());
    } catch (const std::exception &error) {
        message = QStringLiteral("停止代理服务异常: %1").arg(tasksupport::errorText(error));
    }
    m_onComplete(false, message);
    co_return TaskResult::failure(message);
}
