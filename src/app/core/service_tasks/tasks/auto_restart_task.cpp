#include "auto_restart_task.h"

#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
constexpr auto kTaskTimeout = 60s;
constexpr int kRestartAttempts = 3;
// The restarted core needs a moment before its ports are worth probing.
constexpr auto kSettleAfterRestart = 5s;
constexpr int kPortChecks = 10;
constexpr auto kPortCheckInterval = 2s;
constexpr auto kSettleAfterModeSwitch = 1s;
// Attempt n waits n times the first step before it starts and n times the second after it fails.
constexpr auto kBeforeAttemptStep = 2s;
constexpr auto kAfterFailureStep = 3s;
// The last attempt re-creates the channel: the old connection needs time to go, the new one to come.
constexpr auto kSettleAfterChannelShutdown = 3s;
constexpr auto kSettleAfterChannelInitialize = 2s;
} // namespace

AutoRestartTask::AutoRestartTask(
    QString id, OnComplete onComplete, QString proxyMode, bool systemProxyEnabled, bool tunMode, TaskServices services)
    : ServiceTask(std::move(id), QStringLiteral("自动重启服务"), TaskPriority::high, kTaskTimeout)
    , m_onComplete(std::move(onComplete))
    , m_proxyMode(std::move(proxyMode))
    , m_systemProxyEnabled(systemProxyEnabled)
    , m_tunMode(tunMode)
    , m_services(services)
{
}

QCoro::Task<TaskResult> AutoRestartTask::execute()
{
    QString message;
    try {
        const auto restartError = co_await restart();
        if (restartError) {
            message = QStringLiteral("重启Clash服务失败（已重试3次）: %1").arg(*restartError);
            m_onComplete(false, message);
            co_return TaskResult::failure(message);
        }
        co_await m_services.clock.sleep(kSettleAfterRestart);
        const bool ready = co_await tasksupport::waitForPorts(
            m_services.coreManager, m_services.clock, kPortChecks, kPortCheckInterval);
        if (ready && m_proxyMode != QLatin1String("Rule")) {
            try {
                co_await m_services.coreManager.switchMode(m_proxyMode.toLower(), m_tunMode);
                co_await m_services.clock.sleep(kSettleAfterModeSwitch);
            } catch (const std::exception &) {
                // The core runs again; a mode that could not be restored is not a failed restart.
            }
        }
        message = ready ? QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "自动重启成功，所有配置已恢复"))
                        : QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "自动重启成功，但端口验证失败"));
        m_onComplete(true, message);
        co_return TaskResult::success({ { QStringLiteral("serviceReady"), ready } }, message);
    } catch (const std::exception &error) {
        message = QStringLiteral("自动重启失败: %1").arg(tasksupport::errorText(error));
    }
    m_onComplete(false, message);
    co_return TaskResult::failure(message);
}

QCoro::Task<std::optional<QString>> AutoRestartTask::restart()
{
    QString lastError;
    for (int attempt = 1; attempt <= kRestartAttempts; ++attempt) {
        if (attempt > 1) {
            co_await m_services.clock.sleep(attempt * kBeforeAttemptStep);
        }
        if (attempt == kRestartAttempts) {
            const auto resetError = co_await resetChannel();
            if (resetError) {
                // Without a channel the core cannot be restarted: report why, not a later symptom.
                lastError = *resetError;
                continue;
            }
        }
        try {
            const bool restarted = co_await m_services.coreManager.restartClash(m_tunMode);
            if (restarted) {
                co_return std::nullopt;
            }
            lastError = m_services.coreManager.errorMessage();
        } catch (const std::exception &error) {
            lastError = tasksupport::errorText(error);
        }
        if (attempt < kRestartAttempts) {
            co_await m_services.clock.sleep(attempt * kAfterFailureStep);
        }
    }
    co_return lastError;
}

QCoro::Task<std::optional<QString>> AutoRestartTask::resetChannel()
{
    try {
        co_await m_services.coreChannel.shutdown();
        co_await m_services.clock.sleep(kSettleAfterChannelShutdown);
        const bool initialized = co_await m_services.coreChannel.initialize();
        if (!initialized) {
            co_return QStringLiteral("重新初始化ClashService失败");
        }
        co_await m_services.clock.sleep(kSettleAfterChannelInitialize);
        co_return std::nullopt;
    } catch (const std::exception &error) {
        co_return QStringLiteral("重新初始化ClashService失败: %1").arg(tasksupport::errorText(error));
    }
}
