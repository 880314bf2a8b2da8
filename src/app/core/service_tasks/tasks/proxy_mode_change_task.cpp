#include "proxy_mode_change_task.h"

#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
constexpr auto kTaskTimeout = 15s;

struct ModeName {
    const char *label;
    const char *coreMode;
    // The message of a switch to it, whole, as the screens translate it.
    const char *switched;
};

// The modes as the user sees them, the core's names, and the messages of a switch.
constexpr ModeName kModes[] = { { "Rule", "rule", QT_TRANSLATE_NOOP("TaskResult", "成功切换到规则模式") },
    { "Global", "global", QT_TRANSLATE_NOOP("TaskResult", "成功切换到全局模式") },
    { "Direct", "direct", QT_TRANSLATE_NOOP("TaskResult", "成功切换到直连模式") } };

// Exact, case-sensitive match, so "global" finds nothing. The result points into the static table;
// null means an unknown label.
const ModeName *findMode(const QString &label)
{
    for (const auto &mode : kModes) {
        if (label == QLatin1String(mode.label)) {
            return &mode;
        }
    }
    return nullptr;
}
} // namespace

ProxyModeChangeTask::ProxyModeChangeTask(
    QString oldMode, QString id, QString newMode, OnComplete onComplete, bool tunMode, TaskServices services)
    : ServiceTask(std::move(id), QStringLiteral("代理模式切换"), TaskPriority::normal, kTaskTimeout)
    , m_oldMode(std::move(oldMode))
    , m_newMode(std::move(newMode))
    , m_onComplete(std::move(onComplete))
    , m_tunMode(tunMode)
    , m_services(services)
{
}

QCoro::Task<TaskResult> ProxyModeChangeTask::execute()
{
    QString message;
    try {
        const bool running = co_await m_services.coreManager.isRunning();
        if (!running) {
            message = QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "代理服务未运行，无法切换模式"));
        } else {
            const ModeName *mode = findMode(m_newMode);
            const QString coreMode = QString::fromLatin1(mode ? mode->coreMode : "rule");
            const bool switched = co_await m_services.coreManager.switchMode(coreMode, m_tunMode);
            if (switched) {
                message = mode ? QString::fromUtf8(mode->switched) : QStringLiteral("成功切换到%1模式").arg(m_newMode);
                m_onComplete(true, message, m_newMode);
                co_return TaskResult::success(
                    { { QStringLiteral("oldMode"), m_oldMode }, { QStringLiteral("newMode"), m_newMode },
                        { QStringLiteral("switchTime"), tasksupport::timeText(m_services.clock) } },
                    message);
            }
            message = QStringLiteral("切换模式失败: %1").arg(m_services.coreManager.errorMessage());
        }
    } catch (const std::exception &error) {
        message = QStringLiteral("切换模式异常: %1").arg(tasksupport::errorText(error));
    }
    m_onComplete(false, message, m_oldMode);
    co_return TaskResult::failure(message);
}
