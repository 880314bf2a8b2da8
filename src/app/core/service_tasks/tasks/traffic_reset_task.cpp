#include "traffic_reset_task.h"

#include "app/core/service_tasks/types/task_support.h"

using namespace std::chrono_literals;

namespace
{
constexpr auto kTaskTimeout = 10s;
} // namespace

TrafficResetTask::TrafficResetTask(QString id, OnComplete onComplete, TaskServices services)
    : ServiceTask(std::move(id), QStringLiteral("重置流量统计"), TaskPriority::normal, kTaskTimeout)
    , m_onComplete(std::move(onComplete))
    , m_services(services)
{
}

QCoro::Task<TaskResult> TrafficResetTask::execute()
{
    QString message;
    try {
        const bool running = co_await m_services.coreManager.isRunning();
        if (!running) {
            message = QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "代理服务未运行，无法重置流量统计"));
        } else {
            const bool reset = co_await m_services.coreManager.resetTrafficStats();
            if (reset) {
                message = QStringLiteral(QT_TRANSLATE_NOOP("TaskResult", "流量统计已重置"));
                m_onComplete(true, message);
                co_return TaskResult::success(
                    { { QStringLiteral("resetTime"), tasksupport::timeText(m_services.clock) } }, message);
            }
            message = QStringLiteral("重置流量统计失败: %1").arg(m_services.coreManager.errorMessage());
        }
    } catch (const std::exception &error) {
        message = QStringLiteral("重置流量统计异常: %1").arg(tasksupport::errorText(error));
    }
    m_onComplete(false, message);
    co_return TaskResult::failure(message);
}
