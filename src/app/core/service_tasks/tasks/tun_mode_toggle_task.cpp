#include "tun_mode_toggle_task.h"

#include "app/core/app_logger.h"
#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
constexpr auto kTaskTimeout = 60s;

QString stateText(bool enabled) { return enabled ? QStringLiteral("启用") : QStringLiteral("禁用"); }
} // namespace

TunModeToggleTask::TunModeToggleTask(
    bool serviceRunning, bool tunMode, QString id, OnComplete onComplete, TaskServices services)
    : ServiceTask(std::move(id), tunMode ? QStringLiteral("启用TUN模式") : QStringLiteral("禁用TUN模式"),
        TaskPriority::high, kTaskTimeout)
    , m_serviceRunning(serviceRunning)
    , m_tunMode(tunMode)
    , m_onComplete(std::move(onComplete))
    , m_services(services)
{
}

// The callback runs first, then the result is built. `data` is dropped on failure, which is why
// failing callers leave it out.
TaskResult TunModeToggleTask::finish(bool success, const QString &message, bool state, QVariantMap data)
{
    m_onComplete(success, message, state);
    return success ? TaskResult::success(std::move(data), message) : TaskResult::failure(message);
}

QCoro::Task<TaskResult> TunModeToggleTask::execute()
{
    CoreManagerPort &core = m_services.coreManager;
    const QString now = tasksupport::timeText(m_services.clock);
    try {
        if (!m_serviceRunning) {
            co_return finish(true,
                m_tunMode ? QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "TUN模式将在下次启动时生效"))
                          : QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "TUN模式已禁用")),
                m_tunMode,
                { { QStringLiteral("immediate"), false }, { QStringLiteral("nextStartup"), true },
                    { QStringLiteral("changeTime"), now } });
        }
        bool needsElevation = false;
        if (m_tunMode) {
            const bool admin = co_await core.isRunningAsAdmin();
            needsElevation = !admin;
        }
        if (needsElevation) {
            const bool elevated = co_await core.runAsAdministrator();
            if (elevated) {
                co_return finish(true,
                    QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "正在以管理员权限重启应用程序...")), m_tunMode,
                    { { QStringLiteral("adminRestart"), true },
                        { QStringLiteral("restartTime"), tasksupport::timeText(m_services.clock) } });
            }
            co_return finish(
                false, QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "提升管理员权限失败，无法切换TUN模式")), false);
        }
        const bool restarted = co_await core.restartClash(m_tunMode);
        if (restarted) {
            core.setTunMode(m_tunMode);
            m_services.logger.info(QStringLiteral("TUN模式切换成功，状态设置为: %1").arg(stateText(m_tunMode)));
            co_return finish(true,
                m_tunMode ? QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "成功启用 TUN 模式并重启服务"))
                          : QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "成功禁用 TUN 模式并重启服务")),
                m_tunMode,
                { { QStringLiteral("tunMode"), m_tunMode }, { QStringLiteral("restart"), true },
                    { QStringLiteral("changeTime"), tasksupport::timeText(m_services.clock) } });
        }
        core.setTunMode(!m_tunMode);
        m_services.logger.info(QStringLiteral("TUN模式切换失败，保持状态为: %1").arg(stateText(!m_tunMode)));
        co_return finish(
            false, QStringLiteral("%1 TUN 模式失败: %2").arg(stateText(m_tunMode), core.errorMessage()), !m_tunMode);
    } catch (const std::exception &error) {
        co_return finish(false, QStringLiteral("TUN模式切换异常: %1").arg(tasksupport::errorText(error)), !m_tunMode);
    }
}
