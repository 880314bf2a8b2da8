#include "proxy_start_task.h"

#include "app/core/app_config_manager.h"
#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
// The fixed waits alone can take 13 s before the ports are probed: 2 + 4 s of backoff, twice 2 s
// after re-initialising and 3 s after the start.
constexpr auto kTaskTimeout = 120s;
constexpr int kConfigureAttempts = 3;
// Gives the listeners time to open before their ports are probed.
constexpr auto kSettleAfterStart = 3s;
constexpr int kPortChecks = 5;
constexpr auto kPortCheckInterval = 1s;
// After re-initialising an unavailable core, before the next configuration attempt.
constexpr auto kSettleAfterInitialize = 2s;
// Attempt n waits n times this long before the next one.
constexpr auto kRetryBackoffStep = 2s;
} // namespace

ProxyStartTask::ProxyStartTask(QString id, OnError onError, OnStarted onStarted, bool tunMode, TaskServices services)
    : ServiceTask(std::move(id), QStringLiteral("启动代理服务"), TaskPriority::high, kTaskTimeout)
    , m_onError(std::move(onError))
    , m_onStarted(std::move(onStarted))
    , m_tunMode(tunMode)
    , m_services(services)
{
}

TaskResult ProxyStartTask::fail(const QString &message)
{
    m_onError(message);
    return TaskResult::failure(message);
}

QCoro::Task<TaskResult> ProxyStartTask::execute()
{
    CoreManagerPort &core = m_services.coreManager;
    try {
        if (m_services.configManager.nodeList().empty()) {
            co_return fail(QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "节点列表为空，请刷新节点列表")));
        }
        const auto configureError = co_await configure();
        if (configureError) {
            co_return fail(*configureError);
        }
        const bool started = co_await core.startClash();
        if (!started) {
            co_return fail(QStringLiteral("代理核心启动失败: %1").arg(core.errorMessage()));
        }
        co_await m_services.clock.sleep(kSettleAfterStart);
        const bool networkReady = co_await tasksupport::waitForPorts(
            m_services.coreManager, m_services.clock, kPortChecks, kPortCheckInterval);

        const QVariantMap data { { QStringLiteral("networkReady"), networkReady },
            { QStringLiteral("tunMode"), m_tunMode },
            { QStringLiteral("startTime"), tasksupport::timeText(m_services.clock) } };
        m_onStarted(data);
        co_return TaskResult::success(data,
            networkReady ? QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "代理服务启动成功，网络已就绪"))
                         : QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "代理服务启动成功，但网络验证失败")));
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("启动代理服务异常: %1").arg(tasksupport::errorText(error)));
    }
}

// Returns no value once an update succeeds, otherwise a message with the error of the last
// attempt.
QCoro::Task<std::optional<QString>> ProxyStartTask::configure()
{
    CoreManagerPort &core = m_services.coreManager;
    QString lastError;
    for (int attempt = 1; attempt <= kConfigureAttempts; ++attempt) {
        try {
            if (attempt > 1) {
                // Checked from the second attempt on, so the first goes straight to the update. If
                // initialising throws, that attempt is used up without an update.
                const bool available = co_await core.isServiceAvailable();
                if (!available) {
                    co_await core.initialize();
                    co_await m_services.clock.sleep(kSettleAfterInitialize);
                }
            }
            const bool updated = co_await core.updateConfig(m_tunMode, false);
            if (updated) {
                co_return std::nullopt;
            }
            // The update does not set an error text of its own; this is the manager's last one.
            lastError = core.errorMessage();
        } catch (const std::exception &error) {
            lastError = tasksupport::errorText(error);
        }
        // Waits 2 s after the first failure and 4 s after the second; after the third there is
        // nothing left to wait for.
        if (attempt < kConfigureAttempts) {
            co_await m_services.clock.sleep(attempt * kRetryBackoffStep);
        }
    }
    co_return QStringLiteral("配置更新失败，已重试 %1 次: %2").arg(kConfigureAttempts).arg(lastError);
}
