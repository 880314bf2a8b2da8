/*
 * Drives ServiceTaskManager on a hand-moved clock, so that the queue's order, limits and time-outs
 * can be checked to the millisecond. A test adds scripted tasks, advances the clock to let the
 * manager start them, finishes them by hand and reads the results the collecting coroutines have
 * stored. The `started` list, filled by the tasks themselves, shows which ones ran and in what
 * order. Nothing runs until the clock is advanced.
 */
#include "app/core/app_logger.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// A task whose work the test finishes by hand (or that sleeps on the clock, or throws).
class ScriptedTask final : public ServiceTask
{
public:
    enum class Behaviour { waitForTest, sleep, fail };

    // Keeps references to `started` and `clock`, so both must outlive the task, including one that
    // runs on after its time-out.
    ScriptedTask(QString id, TaskPriority priority, std::vector<QString> &started, Clock &clock,
        Behaviour behaviour = Behaviour::waitForTest, std::chrono::milliseconds timeout = 30s)
        : ServiceTask(id, QStringLiteral("task ") + id, priority, timeout)
        , m_started(started)
        , m_clock(clock)
        , m_behaviour(behaviour)
    {
    }

    // Completing m_done lets the waiting execute() go on at once: the tests read the stored result
    // right after this call, without moving the clock.
    void finish(bool success = true)
    {
        m_done.complete(success ? TaskResult::success({}, id() + QStringLiteral(" done"))
                                : TaskResult::failure(QStringLiteral("no")));
    }

protected:
    QCoro::Task<TaskResult> execute() override
    {
        // Noted before any waiting, so the list gives the order of starts, not of endings.
        m_started.push_back(id());
        switch (m_behaviour) {
        case Behaviour::waitForTest:
            co_return co_await m_done;
        case Behaviour::sleep:
            co_await m_clock.sleep(10min);
            // Touches the task after the wait, so that a task freed at its time-out shows up
            // under AddressSanitizer.
            m_started.push_back(id() + QStringLiteral(" resumed"));
            co_return TaskResult::success({}, QStringLiteral("late"));
        case Behaviour::fail:
            throw std::runtime_error("disk full");
        }
        // Each behaviour returns or throws above; this gives the coroutine a result for a value
        // outside the enum.
        co_return TaskResult::failure(QString());
    }

private:
    std::vector<QString> &m_started;
    Clock &m_clock;
    Behaviour m_behaviour;
    Completion<TaskResult> m_done;
};

// Writes to `out` only when the task ends, which can be long after this call has returned, so
// `out` must still exist then.
QCoro::Task<> collect(QCoro::Task<TaskResult> task, std::optional<TaskResult> &out) { out = co_await task; }

class TaskQueueTest : public ::testing::Test
{
protected:
    std::shared_ptr<ScriptedTask> make(const char *id, TaskPriority priority = TaskPriority::normal,
        ScriptedTask::Behaviour behaviour = ScriptedTask::Behaviour::waitForTest,
        std::chrono::milliseconds timeout = 30s)
    {
        return std::make_shared<ScriptedTask>(QString::fromLatin1(id), priority, started, clock, behaviour, timeout);
    }
    // The returned reference stays empty until the task has a result. It remains valid while
    // further tasks are added because `results` is a deque, whose emplace_back doesn't move
    // existing elements; a vector could.
    std::optional<TaskResult> &add(const std::shared_ptr<ServiceTask> &task)
    {
        results.emplace_back();
        collect(manager.addTask(task), results.back());
        return results.back();
    }

    ManualClock clock;
    AppLogger logger { clock };
    ServiceTaskManager manager { logger, clock };
    std::vector<QString> started;
    std::deque<std::optional<TaskResult>> results;
};

TEST_F(TaskQueueTest, HigherPriorityRunsFirstAndEqualPrioritiesKeepTheirOrder)
{
    add(make("normal-1"));
    add(make("low", TaskPriority::low));
    add(make("normal-2"));
    add(make("high", TaskPriority::high));
    // All four are queued before the clock moves, so priority decides and not arrival. None of
    // them finishes, so the three that started hold all the places and "low" is still waiting.
    clock.advance(300ms);
    EXPECT_EQ(started,
        (std::vector<QString> { QStringLiteral("high"), QStringLiteral("normal-1"), QStringLiteral("normal-2") }));
}

TEST_F(TaskQueueTest, AFourthTaskWaitsUntilOneOfThreeFinishes)
{
    auto a = make("a");
    add(a);
    add(make("b"));
    add(make("c"));
    add(make("d"));
    clock.advance(1s);
    EXPECT_EQ(started.size(), 3U);
    EXPECT_EQ(manager.getRunningTasks().size(), 3U);

    a->finish();
    // The result is there as soon as the task finishes, but the free place is filled only when the
    // clock moves on, here within 100 ms.
    EXPECT_TRUE(results.front() && results.front()->isSuccess);
    clock.advance(100ms);
    EXPECT_EQ(started.back(), QStringLiteral("d"));
}

TEST_F(TaskQueueTest, ARunningIdReturnsTheRunningResultAndDropsTheNewTask)
{
    auto first = make("start_1");
    auto &firstResult = add(first);
    // The first task has to be running before the second with the same id arrives, as this is the
    // case under test.
    clock.advance(100ms);
    auto duplicate = make("start_1");
    auto &duplicateResult = add(duplicate);
    clock.advance(1s);
    first->finish();

    ASSERT_TRUE(duplicateResult);
    EXPECT_EQ(duplicateResult->message, QStringLiteral("start_1 done"));
    EXPECT_EQ(firstResult->message, duplicateResult->message);
    EXPECT_EQ(started.size(), 1U);
    // The second object was never executed: its waiter got the first one's result, and its own
    // status never left pending.
    EXPECT_EQ(duplicate->status(), TaskStatus::pending);
}

TEST_F(TaskQueueTest, ATaskOverItsTimeOutFailsWithoutWaitingForIt)
{
    auto slow = make("slow", TaskPriority::normal, ScriptedTask::Behaviour::sleep, 2s);
    auto &result = add(slow);
    // The task starts at 100 ms and its 2 s limit counts from there, so it lapses at 2100 ms. At
    // 2099 ms there is no result yet, and one more millisecond brings it.
    clock.advance(2099ms);
    EXPECT_FALSE(result);
    clock.advance(1ms);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isSuccess);
    EXPECT_EQ(result->message, QStringLiteral("任务超时"));
    EXPECT_EQ(slow->status(), TaskStatus::failed);
    EXPECT_TRUE(manager.getRunningTasks().empty());
}

TEST_F(TaskQueueTest, ATimedOutTaskStaysAliveUntilItsOwnWorkEnds)
{
    std::weak_ptr<ScriptedTask> observed;
    {
        // The inner scope drops the test's own pointer, leaving only the manager and the running
        // work to keep the task alive. The weak pointer watches without adding an owner.
        auto slow = make("slow", TaskPriority::normal, ScriptedTask::Behaviour::sleep, 2s);
        observed = slow;
        add(slow);
    }
    clock.advance(2100ms);
    ASSERT_TRUE(results.back());
    EXPECT_EQ(results.back()->message, QStringLiteral("任务超时"));
    EXPECT_TRUE(manager.getRunningTasks().empty()) << "the queue let go of it";
    EXPECT_FALSE(observed.expired()) << "its work still runs and still needs it";

    // The work resumes and ends; only then is the task freed.
    clock.advance(10min);
    // The 10 min sleep began at 100 ms and so ends at 600,100 ms; the clock now stands at 602,100
    // ms.
    EXPECT_EQ(started.back(), QStringLiteral("slow resumed"));
    EXPECT_TRUE(observed.expired());
}

TEST_F(TaskQueueTest, AThrowingTaskFailsWithItsError)
{
    auto &result = add(make("broken", TaskPriority::normal, ScriptedTask::Behaviour::fail));
    clock.advance(100ms);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isSuccess);
    // The exception doesn't reach the waiter; it becomes a failed result with the text of what()
    // after a fixed prefix.
    EXPECT_EQ(result->message, QStringLiteral("执行异常: disk full"));
}

TEST_F(TaskQueueTest, ThePumpStopsWhenIdleAndStartsAgainOnTheNextTask)
{
    EXPECT_FALSE(manager.isProcessing());
    auto a = make("a");
    add(a);
    // Adding a task marks the manager as processing at once, although the task itself starts only
    // when the clock moves.
    EXPECT_TRUE(manager.isProcessing());
    clock.advance(100ms);
    a->finish();
    clock.advance(100ms);
    EXPECT_FALSE(manager.isProcessing());
    clock.advance(30s); // lets the finished task's time-out guard lapse
    EXPECT_EQ(clock.sleeperCount(), 0U) << "no pump left ticking";

    // A second task after the idle phase shows that the stopped pump isn't final and that adding
    // starts it anew.
    auto b = make("b");
    auto &result = add(b);
    EXPECT_TRUE(manager.isProcessing());
    clock.advance(100ms);
    b->finish();
    EXPECT_TRUE(result && result->isSuccess);
}

TEST_F(TaskQueueTest, ATaskRunsOnlyOnceAndLateWaitersStillGetItsResult)
{
    auto a = make("a");
    add(a);
    clock.advance(100ms);
    a->finish(false);

    std::optional<TaskResult> late;
    // The task is passed as a parameter, not captured: a coroutine copies its parameters into its
    // frame, while captures would vanish with this temporary lambda. The task has already failed,
    // so the wait ends without the clock moving.
    collect(
        [](std::shared_ptr<ScriptedTask> task) -> QCoro::Task<TaskResult> {
            co_return co_await task->waitForCompletion();
        }(a),
        late);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->message, QStringLiteral("no"));

    bool threw = false;
    // Executing a finished task again is refused with a logic_error that names its present state.
    // The call needs a coroutine of its own because a test body can't co_await, and the flag
    // carries the outcome back out.
    [](std::shared_ptr<ScriptedTask> task, Clock &clock, bool &threw) -> QCoro::Task<> {
        try {
            co_await task->internalExecute(clock);
        } catch (const std::logic_error &error) {
            threw = QString::fromUtf8(error.what()) == QStringLiteral("任务状态错误：TaskStatus.failed");
        }
    }(a, clock, threw);
    EXPECT_TRUE(threw);
}
} // namespace
