/*
 * Queues tasks by priority and runs a limited number of them at once. addTask files the task and
 * starts a pump coroutine, which moves at most one task per tick from the queues to the running
 * list; run executes it and takes it off again, while the caller of addTask awaits the task
 * itself. The pump stops when nothing waits or runs, and the next addTask restarts it.
 */
#include "service_task_manager.h"

#include "app/base/clock.h"
#include "app/base/single_instance.h"
#include "app/core/app_logger.h"

#include <algorithm>

ServiceTaskManager::ServiceTaskManager(AppLogger &logger, Clock &clock)
    : m_logger(logger)
    , m_clock(clock)
{
}

ServiceTaskManager &ServiceTaskManager::getInstance() { return SingleInstance<ServiceTaskManager>::get(); }

QCoro::Task<TaskResult> ServiceTaskManager::addTask(std::shared_ptr<ServiceTask> task)
{
    m_logger.info(QStringLiteral("添加任务到队列: %1 (%2)").arg(task->name(), task->id()));
    // Only running tasks are compared: the caller then gets that task's result and the new object
    // is not run. An id that is still waiting is queued a second time.
    if (const auto running = findRunning(task->id())) {
        m_logger.warning(QStringLiteral("任务已在执行中: %1").arg(task->id()));
        co_return co_await running->waitForCompletion();
    }
    m_waiting[static_cast<std::size_t>(task->priority())].push_back(task);
    startProcessing();
    co_return co_await task->waitForCompletion();
}

void ServiceTaskManager::startProcessing()
{
    if (m_processing) {
        return;
    }
    m_processing = true;
    pump(++m_pumpGeneration);
}

void ServiceTaskManager::stopProcessing()
{
    m_processing = false;
    // Retires a sleeping pump even if processing restarts before it wakes: stopping pump 1 makes
    // the number 2, restarting makes it 3, and pump 1 ends on the mismatch.
    ++m_pumpGeneration;
}

QCoro::Task<> ServiceTaskManager::pump(quint64 generation)
{
    // A stopped pump's loop notices the new generation after its current sleep and ends.
    while (m_processing && generation == m_pumpGeneration) {
        co_await m_clock.sleep(kPumpInterval);
        if (m_processing && generation == m_pumpGeneration) {
            processNextTask();
        }
    }
}

void ServiceTaskManager::processNextTask()
{
    if (static_cast<int>(m_running.size()) >= kMaxConcurrency) {
        return;
    }
    // Lower priority values are served first, and within one queue the oldest task.
    for (auto &queue : m_waiting) {
        if (!queue.empty()) {
            auto task = queue.front();
            queue.pop_front();
            m_running.push_back(task);
            m_logger.info(QStringLiteral("开始执行任务: %1 (%2)").arg(task->name(), task->id()));
            run(task);
            return;
        }
    }
    if (m_running.empty()) {
        stopProcessing();
    }
}

QCoro::Task<> ServiceTaskManager::run(std::shared_ptr<ServiceTask> task)
{
    try {
        const TaskResult result = co_await task->internalExecute(m_clock);
        m_logger.info(
            QStringLiteral("任务执行完成: %1 (%2) - %3")
                .arg(task->name(), task->id(), result.isSuccess ? QStringLiteral("成功") : QStringLiteral("失败")));
        m_logger.info(QStringLiteral("任务结果: %1").arg(result.message));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("任务执行异常: %1 (%2) - %3")
                           .arg(task->name(), task->id(), QString::fromUtf8(error.what())));
    }
    // Also reached after a std::exception, so a failed task frees its slot.
    removeRunning(task);
}

std::shared_ptr<ServiceTask> ServiceTaskManager::findRunning(const QString &id) const
{
    const auto it
        = std::find_if(m_running.begin(), m_running.end(), [&](const auto &task) { return task->id() == id; });
    return it == m_running.end() ? nullptr : *it;
}

void ServiceTaskManager::removeRunning(const std::shared_ptr<ServiceTask> &task)
{
    // By identity: two waiting tasks that share an id may both be running.
    std::erase(m_running, task);
}
