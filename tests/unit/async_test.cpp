#include "app/base/async.h"
#include "app/base/log_sink.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

namespace
{
QCoro::Task<int> valueAfter(Clock &clock, std::chrono::milliseconds delay, int value)
{
    co_await clock.sleep(delay);
    co_return value;
}

// The outer optional tells whether the wrapped task has finished, the inner one whether a value
// came in time. Empty outside means still waiting; filled outside but empty inside means timed
// out.
QCoro::Task<> record(QCoro::Task<std::optional<int>> task, std::optional<std::optional<int>> &out)
{
    out = co_await task;
}

// The slot is taken by value, yet completing the test's own object wakes these waiters, so copies
// share one state.
QCoro::Task<> awaitInto(Completion<int> slot, std::vector<int> &seen) { seen.push_back(co_await slot); }

TEST(Completion, ResolvesWaitersThatArriveBeforeAndAfterCompletion)
{
    Completion<int> slot;
    std::vector<int> seen;
    awaitInto(slot, seen);
    awaitInto(slot, seen);
    EXPECT_TRUE(seen.empty());

    EXPECT_TRUE(slot.complete(7));
    EXPECT_FALSE(slot.complete(8)) << "the first result wins";
    awaitInto(slot, seen);
    EXPECT_EQ(seen, (std::vector<int> { 7, 7, 7 }));
}

TEST(WithTimeout, GivesTheResultWhenItComesInTime)
{
    ManualClock clock;
    std::optional<std::optional<int>> result;
    record(async::withTimeout(valueAfter(clock, std::chrono::seconds(2), 5), std::chrono::seconds(3), clock), result);
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 5);
}

TEST(WithTimeout, AbandonsALateTaskWithoutWallTime)
{
    ManualClock clock;
    std::optional<std::optional<int>> result;
    record(async::withTimeout(valueAfter(clock, std::chrono::seconds(120), 5), std::chrono::seconds(3), clock), result);
    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    clock.advance(std::chrono::seconds(200)); // the abandoned task finishes quietly
}

QCoro::Task<int> failing()
{
    throw std::runtime_error("boom");
    // Never reached, but this statement makes the function a coroutine. Without it the exception
    // would leave the call itself instead of travelling through the task.
    co_return 0;
}

QCoro::Task<> expectThrow(QCoro::Task<std::optional<int>> task, bool &threw)
{
    try {
        co_await task;
    } catch (const std::runtime_error &) {
        threw = true;
    }
}

TEST(WithTimeout, PassesTheTasksErrorOn)
{
    ManualClock clock;
    bool threw = false;
    expectThrow(async::withTimeout(failing(), std::chrono::seconds(1), clock), threw);
    EXPECT_TRUE(threw);
}

QCoro::Task<> failingWith(const char *reason)
{
    throw std::runtime_error(reason);
    co_return;
}

class RecordingSink : public LogSink
{
public:
    void record(LogLevel level, LogType type, const QString &message, const std::optional<QString> &) override
    {
        lines << logLevelName(level) + QLatin1Char('|') + logTypeName(type) + QLatin1Char('|') + message;
    }
    QStringList lines;
};

TEST(StartDetached, ReportsAFailureToTheSinkItIsGivenAndNotOnceThatSinkIsGone)
{
    RecordingSink sink;
    async::reportFailuresTo(&sink);
    async::startDetached(failingWith("no core"), QStringLiteral("启动失败"));
    EXPECT_EQ(sink.lines, QStringList { QStringLiteral("error|app|启动失败: no core") });

    async::stopReportingTo(&sink);
    async::startDetached(failingWith("again"), QStringLiteral("启动失败"));
    EXPECT_EQ(sink.lines.size(), 1) << "a sink that went is not written to";
}
} // namespace
