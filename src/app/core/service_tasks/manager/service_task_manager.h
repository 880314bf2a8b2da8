#pragma once

#include "app/core/service_tasks/types/service_task.h"

#include <QCoroTask>

#include <array>
#include <deque>
#include <memory>
#include <vector>

class AppLogger;
class Clock;

// The one queue for long, state-changing operations: three priority queues, at most three
// tasks at once, a 100 ms pump that runs only while there is work, and one result per caller.
class ServiceTaskManager
{
public:
    static constexpr int kMaxConcurrency = 3;
    static constexpr std::chrono::milliseconds kPumpInterval { 100 };

    ServiceTaskManager(AppLogger &logger, Clock &clock);
    static ServiceTaskManager &getInstance();

    // The task's result. A task whose id is already running is dropped, and the caller gets
    // the running task's result instead.
    QCoro::Task<TaskResult> addTask(std::shared_ptr<ServiceTask> task);
    [[nodiscard]] std::vector<std::shared_ptr<ServiceTask>> getRunningTasks() const { return m_running; }
    [[nodiscard]] bool isProcessing() const { return m_processing; }

private:
    void startProcessing();
    void stopProcessing();
    QCoro::Task<> pump(quint64 generation);
    void processNextTask();
    QCoro::Task<> run(std::shared_ptr<ServiceTask> task);
    [[nodiscard]] std::shared_ptr<ServiceTask> findRunning(const QString &id) const;
    void removeRunning(const std::shared_ptr<ServiceTask> &task);

    AppLogger &m_logger;
    Clock &m_clock;
    std::array<std::deque<std::shared_ptr<ServiceTask>>, 3> m_waiting;
    std::vector<std::shared_ptr<ServiceTask>> m_running;
    bool m_processing = false;
    quint64 m_pumpGeneration = 0;
};
