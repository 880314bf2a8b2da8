/*
 * Checks how the dashboard's helpers reduce awkward input to plain values. A task that throws
 * becomes its error text, and a JSON field that is absent or of the wrong type becomes false, zero
 * or an empty object. Small coroutines feed the first test with a success, a failure after a
 * suspension and a failure before one.
 */
#include "app/modules/dashboard/controllers/dashboard_support.h"
#include "app/network/http_exception.h"
#include "run_coro.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace
{
QCoro::Task<> finishes() { co_await QCoro::sleepFor(std::chrono::milliseconds(1)); }

QCoro::Task<> failsAfterWaiting()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("core gone");
}

QCoro::Task<> failsAtOnce()
{
    throw HttpException::fromApiResponseError(QStringLiteral("余额不足"));
    // Never reached, but it makes the function a coroutine. Without it the throw would leave the
    // call itself, before failureOf had a task to await.
    co_return;
}
} // namespace

TEST(DashboardFailureOf, GivesTheErrorTextOrNothing)
{
    EXPECT_EQ(runTask(dashboard::failureOf(finishes())), std::nullopt);
    EXPECT_EQ(runTask(dashboard::failureOf(failsAfterWaiting())), std::optional(QStringLiteral("core gone")))
        << "an error after a real wait is caught too";
    EXPECT_EQ(runTask(dashboard::failureOf(failsAtOnce())), std::optional(QStringLiteral("余额不足")))
        << "an HTTP failure reads as its own message";
}

TEST(DashboardStatusFields, MissingOrMistypedFieldsReadAsNothing)
{
    const Json status = Json::parse(R"({"isInitialized": true, "running": "true", "ports": {"mixed": 7890.9},
        "count": "12", "tun": [1]})");
    EXPECT_TRUE(dashboard::boolAt(status, "isInitialized"));
    EXPECT_FALSE(dashboard::boolAt(status, "running")) << "a text is no flag";
    EXPECT_FALSE(dashboard::boolAt(status, "absent"));
    EXPECT_FALSE(dashboard::boolAt(Json::array(), "isInitialized"));
    // entryAt gives an object even for a missing key, so lookups can be nested like this without a
    // check in between; 7890.9 loses its fraction and is not rounded to 7891.
    EXPECT_EQ(dashboard::intAt(dashboard::entryAt(status, "ports"), "mixed"), 7890) << "truncated";
    EXPECT_EQ(dashboard::intAt(status, "count"), 0) << "a text is no number";
    EXPECT_EQ(dashboard::entryAt(status, "absent"), Json::object());
    EXPECT_EQ(dashboard::entryAt(Json("text"), "ports"), Json::object());
    EXPECT_EQ(dashboard::jsonText(Json("abc")), QStringLiteral("abc")) << "texts without quotes";
    EXPECT_EQ(dashboard::jsonText(Json::array({ 1, 2 })), QStringLiteral("[1,2]"));
}
