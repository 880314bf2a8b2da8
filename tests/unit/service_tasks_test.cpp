/*
 * Runs each kind of service task against a FakeTaskWorld and checks what it returns, what it
 * reports and which services it calls. A test scripts outcomes in the fake, builds a task whose
 * callbacks write into locals or fixture members, and drives it with runOnClock on that world's
 * manual clock. It then compares the TaskResult, the recorded callbacks and the world's call log,
 * whose timestamps also show how long the task waited between calls. Scripting has to come before
 * the run, and loops over cases build a new world per pass so that no log entry or scripted
 * outcome carries over.
 */
#include "app/core/service_tasks/tasks/authenticate_task.h"
#include "app/core/service_tasks/tasks/auto_restart_task.h"
#include "app/core/service_tasks/tasks/proxy_mode_change_task.h"
#include "app/core/service_tasks/tasks/proxy_start_task.h"
#include "app/core/service_tasks/tasks/proxy_stop_task.h"
#include "app/core/service_tasks/tasks/system_proxy_toggle_task.h"
#include "app/core/service_tasks/tasks/traffic_reset_task.h"
#include "app/core/service_tasks/tasks/tun_mode_toggle_task.h"
#include "fake_task_services.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// Bridges the awaitable task to plain code: out stays empty until the task finishes, so the caller
// can tell "done" from "still waiting". It is held by reference, so the caller's optional has to
// live while the coroutine runs.
QCoro::Task<> collect(QCoro::Task<TaskResult> task, std::optional<TaskResult> &out) { out = co_await task; }

// Runs a task to its end on the manual clock: every wait inside it passes at once.
TaskResult runOnClock(ServiceTask &task, ManualClock &clock)
{
    // Declared before the coroutine starts, because collect writes into it, possibly only during
    // the advance below.
    std::optional<TaskResult> result;
    collect(task.internalExecute(clock), result);
    // The advance comes after collect because the task must already be waiting on the clock. Ten
    // minutes is far beyond the longest schedule checked here, 7 s + 17 s = 24 s for the restart
    // attempts, and one advance also covers waits that begin only after an earlier one has ended.
    clock.advance(10min);
    // ASSERT_TRUE needs a function returning void, so this records the failure and the next line
    // hands back a substitute result.
    EXPECT_TRUE(result) << "the task never finished";
    return result.value_or(TaskResult::failure(QStringLiteral("unfinished")));
}

// Whole seconds, with the fraction cut off: a gap of 2999 ms counts as 2. The earlier time goes
// first, otherwise the result is negative.
qint64 secondsBetween(const QDateTime &a, const QDateTime &b) { return a.msecsTo(b) / 1000; }

// GoogleTest builds a new fixture for each test, so the world, its clock and its log start fresh
// every time.
class TasksTest : public ::testing::Test
{
protected:
    // The start task refuses an empty node list before it calls any service, so a start test that
    // wants to get further calls this first. One node is enough.
    void giveNodes()
    {
        NodeModel node;
        node.id = 1;
        node.name = QStringLiteral("Tokyo");
        world.configManager.setNodeList({ node });
    }

    FakeTaskWorld world;
    // The start tests put both failure texts and the word "started" in here. Comparing the whole
    // vector therefore proves in one step which callback ran, that it ran once and that the other
    // stayed silent.
    std::vector<QString> callbacks;
};

// ---- start ----

TEST_F(TasksTest, StartWithoutNodesFailsAtOnceAndConfiguresNothing)
{
    // The first callback takes the failure text and the second the data of a successful start. The
    // flag before the services is the TUN mode, which comes back as "tunMode" in the result's
    // data.
    ProxyStartTask task(
        QStringLiteral("start_1"), [&](const QString &m) { callbacks.push_back(m); },
        [&](const QVariantMap &) { callbacks.push_back(QStringLiteral("started")); }, false, world.services());
    const TaskResult result = runOnClock(task, world.clock);
    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.message, QStringLiteral("节点列表为空，请刷新节点列表"));
    EXPECT_EQ(callbacks, std::vector<QString> { result.message });
    // An empty log shows that the node check comes ahead of every recorded service call.
    EXPECT_TRUE(world.log.calls.empty());
}

TEST_F(TasksTest, StartRetriesTheConfigurationWithGrowingWaits)
{
    giveNodes();
    // One outcome is used up per updateConfig call. A refusal and a thrown exception both count as
    // a failed attempt and lead to a retry, and the third call succeeds.
    world.core.updateConfigOutcomes = { Outcome::no(), Outcome::raise("socket closed"), Outcome::ok() };
    ProxyStartTask task(
        QStringLiteral("start_1"), [&](const QString &m) { callbacks.push_back(m); },
        [&](const QVariantMap &) { callbacks.push_back(QStringLiteral("started")); }, true, world.services());
    const TaskResult result = runOnClock(task, world.clock);

    const auto updates = world.log.times(QStringLiteral("updateConfig"));
    // Has to stop the test on a wrong count, since the next lines index all three entries.
    ASSERT_EQ(updates.size(), 3U);
    // The wait doubles from 2 s to 4 s. The availability checks made between the attempts add no
    // time of their own.
    EXPECT_EQ(secondsBetween(updates[0], updates[1]), 2);
    EXPECT_EQ(secondsBetween(updates[1], updates[2]), 4);
    const auto names = world.log.names();
    // Only the first five calls are compared because the log goes on with the start itself. The
    // service is asked for its availability after each failed attempt, and as it answers yes, no
    // "initialize" appears between the retries.
    EXPECT_EQ(std::vector<QString>(names.begin(), names.begin() + 5),
        (std::vector<QString> { QStringLiteral("updateConfig"), QStringLiteral("isServiceAvailable"),
            QStringLiteral("updateConfig"), QStringLiteral("isServiceAvailable"), QStringLiteral("updateConfig") }));
    EXPECT_TRUE(result.isSuccess);
    EXPECT_EQ(result.message, QStringLiteral("代理服务启动成功，网络已就绪"));
    EXPECT_EQ(result.data->value(QStringLiteral("tunMode")), true);
    EXPECT_EQ(callbacks, std::vector<QString> { QStringLiteral("started") });
}

TEST_F(TasksTest, StartReinitialisesAnUnavailableServiceBeforeRetrying)
{
    giveNodes();
    world.core.available = false;
    // All three attempts fail, so the task runs out of retries while the service stays
    // unavailable.
    world.core.updateConfigOutcomes = { Outcome::no(), Outcome::no(), Outcome::no() };
    ProxyStartTask task(
        QStringLiteral("start_1"), [&](const QString &m) { callbacks.push_back(m); }, [](const QVariantMap &) {}, false,
        world.services());
    const TaskResult result = runOnClock(task, world.clock);

    // Initialising happens only ahead of a retry: three attempts have two gaps between them, hence
    // 2 and not 3. Nothing is initialised after the last failure.
    EXPECT_EQ(world.log.count(QStringLiteral("initialize")), 2);
    // The tail "core said no" is the error text that comes with Outcome::no(); the task appends it
    // to its own message.
    EXPECT_EQ(result.message, QStringLiteral("配置更新失败，已重试 3 次: core said no"));
    EXPECT_EQ(callbacks, std::vector<QString> { result.message });
    // A configuration that was not accepted ends the task before the core is started.
    EXPECT_EQ(world.log.count(QStringLiteral("startClash")), 0);
}

TEST_F(TasksTest, StartWithoutAListeningPortStillSucceedsButSaysSo)
{
    giveNodes();
    // A mixed port of 0 means that nothing is listening yet. The fake keeps giving this answer, so
    // the network check cannot pass.
    world.core.status = Json { { "ports", { { "mixed", 0 } } } };
    QVariantMap started;
    ProxyStartTask task(
        QStringLiteral("start_1"), [&](const QString &m) { callbacks.push_back(m); },
        [&](const QVariantMap &data) { started = data; }, false, world.services());
    const TaskResult result = runOnClock(task, world.clock);

    EXPECT_TRUE(result.isSuccess);
    EXPECT_EQ(result.message, QStringLiteral("代理服务启动成功，但网络验证失败"));
    EXPECT_EQ(result.data->value(QStringLiteral("networkReady")), false);
    // The success callback receives the same map that the result carries, so a listener also sees
    // networkReady as false.
    EXPECT_EQ(started, *result.data);
    // The status is polled five times before the task stops waiting for the port. Running out of
    // polls changes the message and networkReady but does not turn the start into a failure.
    EXPECT_EQ(world.log.count(QStringLiteral("getServiceStatusInfo")), 5);
    EXPECT_TRUE(callbacks.empty());
    // Ten characters of date, the T and twelve of time with milliseconds make 23, so a value
    // without milliseconds would fail here.
    EXPECT_EQ(result.data->value(QStringLiteral("startTime")).toString().size(), 23) << "yyyy-MM-ddTHH:mm:ss.zzz";
}

TEST_F(TasksTest, StartReportsACoreThatWillNotStart)
{
    giveNodes();
    // The configuration step is left at its default outcome, so the failure comes from starting
    // the core and the message names that step.
    world.core.start = Outcome::no();
    ProxyStartTask task(
        QStringLiteral("start_1"), [&](const QString &m) { callbacks.push_back(m); }, [](const QVariantMap &) {}, false,
        world.services());
    EXPECT_EQ(runOnClock(task, world.clock).message, QStringLiteral("代理核心启动失败: core said no"));
    EXPECT_EQ(callbacks.size(), 1U);
}

// ---- stop ----

TEST_F(TasksTest, StopClearsTheSystemProxyOnlyWhenAskedAndAFailedClearingDoesNotBlockIt)
{
    // Here clear and clearing are the input; clearCalls and cleared are what the log and the
    // result's systemProxyCleared must show.
    struct Case {
        bool clear;
        Outcome clearing;
        int clearCalls;
        bool cleared;
    };
    const QString stopped = QStringLiteral("代理服务已停止");
    const QString proxyLeft = QStringLiteral("代理服务已停止，但系统代理未能恢复，请手动关闭系统代理");
    // The first case is a stop that was not asked to clear, so cleared is false without anything
    // having failed. The last two give the same result for an exception and for a plain refusal.
    for (const Case &c : { Case { false, Outcome::ok(), 0, false }, Case { true, Outcome::ok(), 1, true },
             Case { true, Outcome::raise("no desktop"), 1, false }, Case { true, Outcome::no(), 1, false } }) {
        FakeTaskWorld w;
        w.systemProxy.clear = c.clearing;
        int calls = 0;
        // A success adds 1 and a failure 100, so the final check for 1 rejects a failure report, a
        // missing call and a second call alike.
        ProxyStopTask task(
            c.clear, QStringLiteral("stop_1"), [&](bool ok, const QString &) { calls += ok ? 1 : 100; }, w.services());
        const TaskResult result = runOnClock(task, w.clock);
        EXPECT_TRUE(result.isSuccess);
        // The hint to switch the proxy off by hand appears only if clearing was requested and did
        // not work. With clear false the plain message is expected although cleared is false too.
        EXPECT_EQ(result.message, c.clear && !c.cleared ? proxyLeft : stopped);
        EXPECT_EQ(result.data->value(QStringLiteral("systemProxyCleared")), c.cleared);
        EXPECT_EQ(w.log.count(QStringLiteral("clearSystemProxy")), c.clearCalls);
        // The core is stopped exactly once in each case, even when clearing threw.
        EXPECT_EQ(w.log.count(QStringLiteral("stopClash")), 1);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(TasksTest, StopReportsACoreThatWillNotStop)
{
    // Unlike a failed clearing of the system proxy, a core that refuses to stop fails the whole
    // task, and the callback gets the same text as the result.
    world.core.stop = Outcome::no();
    QString reported;
    ProxyStopTask task(
        false, QStringLiteral("stop_1"), [&](bool, const QString &m) { reported = m; }, world.services());
    const TaskResult result = runOnClock(task, world.clock);
    EXPECT_EQ(result.message, QStringLiteral("停止Clash核心失败: core said no"));
    EXPECT_EQ(reported, result.message);
}

// ---- auto-restart ----

TEST_F(TasksTest, AutoRestartRestoresANonRuleModeOnly)
{
    // The remembered label "Global" must come back as one switch to the core's "global". For
    // "Rule" no switch is expected at all, yet the success message is the same.
    for (const auto &[mode, expected] : std::vector<std::pair<QString, std::vector<QString>>> {
             { QStringLiteral("Global"), { QStringLiteral("global") } }, { QStringLiteral("Rule"), {} } }) {
        FakeTaskWorld w;
        int calls = 0;
        AutoRestartTask task(
            QStringLiteral("auto_restart_1"), [&](bool, const QString &) { ++calls; }, mode, true, false, w.services());
        const TaskResult result = runOnClock(task, w.clock);
        EXPECT_EQ(result.message, QStringLiteral("自动重启成功，所有配置已恢复"));
        EXPECT_EQ(result.data->value(QStringLiteral("serviceReady")), true);
        EXPECT_EQ(w.core.switchedModes, expected) << mode.toStdString();
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(TasksTest, AutoRestartGivesUpAfterThreeAttemptsWithTheLastError)
{
    // The last outcome has a different text from the first two, which lets the message show that
    // the last error is the one kept.
    world.core.restartOutcomes = { Outcome::no(), Outcome::no(), Outcome::raise("port in use") };
    QString reported;
    AutoRestartTask task(
        QStringLiteral("auto_restart_1"), [&](bool, const QString &m) { reported = m; }, QStringLiteral("Global"),
        false, false, world.services());
    const TaskResult result = runOnClock(task, world.clock);

    EXPECT_EQ(result.message, QStringLiteral("重启Clash服务失败（已重试3次）: port in use"));
    EXPECT_EQ(reported, result.message);
    const auto restarts = world.log.times(QStringLiteral("restartClash"));
    ASSERT_EQ(restarts.size(), 3U);
    // The first gap is a plain wait of 7 s; the channel is reset only before the third attempt,
    // which makes the second gap longer.
    EXPECT_EQ(secondsBetween(restarts[0], restarts[1]), 7);
    EXPECT_EQ(secondsBetween(restarts[1], restarts[2]), 17) << "12 s of waits plus the 5 s channel reset";
    const auto names = world.log.names();
    const auto reset = std::find(names.begin(), names.end(), QStringLiteral("channel.shutdown"));
    // Guards the two steps past the iterator below, which would be invalid if no reset had been
    // logged.
    ASSERT_NE(reset, names.end());
    // The order matters: the old channel is shut down, a new one is initialised, and only then is
    // the core asked to restart again.
    EXPECT_EQ(*(reset + 1), QStringLiteral("channel.initialize"));
    EXPECT_EQ(*(reset + 2), QStringLiteral("restartClash"));
    // The remembered "Global" mode is restored only after a successful restart, so nothing is
    // switched here.
    EXPECT_TRUE(world.core.switchedModes.empty());
}

TEST_F(TasksTest, AutoRestartReportsAChannelThatCouldNotBeReinitialised)
{
    // The third outcome would succeed, but it is never used: the failed channel reset ends the
    // third attempt before it reaches restartClash. The message still counts three attempts while
    // the log holds two restarts.
    world.core.restartOutcomes = { Outcome::no(), Outcome::no(), Outcome::ok() };
    world.channel.initializes = false;
    AutoRestartTask task(
        QStringLiteral("auto_restart_1"), [](bool, const QString &) {}, QStringLiteral("Rule"), false, false,
        world.services());
    const TaskResult result = runOnClock(task, world.clock);

    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.message, QStringLiteral("重启Clash服务失败（已重试3次）: 重新初始化ClashService失败"));
    EXPECT_EQ(world.log.times(QStringLiteral("restartClash")).size(), 2U) << "no restart without a channel";
}

// ---- traffic reset ----

TEST_F(TasksTest, TrafficResetNeedsARunningCore)
{
    // The running state is checked first, so a stopped core gets no reset request and the caller
    // gets the reason.
    world.core.running = false;
    QString reported;
    TrafficResetTask task(
        QStringLiteral("traffic_reset_1"), [&](bool, const QString &m) { reported = m; }, world.services());
    const TaskResult result = runOnClock(task, world.clock);
    EXPECT_EQ(result.message, QStringLiteral("代理服务未运行，无法重置流量统计"));
    EXPECT_EQ(reported, result.message);
    EXPECT_EQ(world.log.count(QStringLiteral("resetTrafficStats")), 0);
}

// ---- system proxy ----

TEST_F(TasksTest, SystemProxyToggleReportsTheResultingState)
{
    // Here state is what the callback must report as the proxy's state after the attempt, which is
    // not the requested one when the attempt fails.
    struct Case {
        bool enable;
        Outcome outcome;
        QString message;
        bool state;
        bool success;
    };
    // A failed change reports the opposite of the request: enabling that fails gives false, and
    // disabling that fails gives true because the proxy is still on. An exception is told apart
    // from a refusal by its message, which carries the exception's text.
    const Case cases[] = {
        { true, Outcome::ok(), QStringLiteral("系统代理已启用"), true, true },
        { true, Outcome::no(), QStringLiteral("启用系统代理失败"), false, false },
        { false, Outcome::ok(), QStringLiteral("系统代理已禁用"), false, true },
        { false, Outcome::no(), QStringLiteral("禁用系统代理失败"), true, false },
        { true, Outcome::raise("gsettings missing"), QStringLiteral("系统代理设置异常: gsettings missing"), false,
            false },
    };
    for (const auto &c : cases) {
        FakeTaskWorld w;
        // Both operations get the same outcome, so a case need not know which of them the task
        // calls for its direction.
        w.systemProxy.set = c.outcome;
        w.systemProxy.clear = c.outcome;
        // Collected in a vector rather than a single bool, so a callback that runs twice or not at
        // all fails the comparison.
        std::vector<bool> states;
        SystemProxyToggleTask task(
            c.enable, 10090, QStringLiteral("sys_proxy_1"), [&](bool, const QString &, bool s) { states.push_back(s); },
            10089, w.services());
        EXPECT_EQ(task.name(), c.enable ? QStringLiteral("启用系统代理") : QStringLiteral("禁用系统代理"));
        const TaskResult result = runOnClock(task, w.clock);
        EXPECT_EQ(result.isSuccess, c.success) << c.message.toStdString();
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(states, std::vector<bool> { c.state }) << c.message.toStdString();
    }
}

// ---- TUN ----

TEST_F(TasksTest, TunWhileStoppedTakesEffectAtTheNextStartWithoutTouchingAnything)
{
    std::vector<bool> states;
    // The first flag says whether the proxy is running, the second which TUN state is wanted.
    TunModeToggleTask task(
        false, true, QStringLiteral("tun_mode_1"), [&](bool, const QString &, bool s) { states.push_back(s); },
        world.services());
    const TaskResult result = runOnClock(task, world.clock);
    EXPECT_TRUE(result.isSuccess);
    EXPECT_EQ(result.message, QStringLiteral("TUN模式将在下次启动时生效"));
    EXPECT_EQ(result.data->value(QStringLiteral("nextStartup")), true);
    // The callback reports the wanted state, true, although it only takes effect at the next
    // start.
    EXPECT_EQ(states, std::vector<bool> { true });
    EXPECT_TRUE(world.log.calls.empty());
}

TEST_F(TasksTest, TunOnUnelevatedAsksForElevationAndReportsACancelledPrompt)
{
    // Stands for the user declining the prompt. The fake is not elevated by default, so switching
    // on has to ask.
    world.core.elevate = Outcome::no();
    std::vector<bool> states;
    TunModeToggleTask task(
        true, true, QStringLiteral("tun_mode_1"), [&](bool, const QString &, bool s) { states.push_back(s); },
        world.services());
    const TaskResult result = runOnClock(task, world.clock);
    EXPECT_EQ(result.message, QStringLiteral("提升管理员权限失败，无法切换TUN模式"));
    // TUN was wanted but not gained, so the reported state stays false.
    EXPECT_EQ(states, std::vector<bool> { false });
    // The whole log is compared: after the declined prompt neither a TUN change nor a restart
    // follows.
    EXPECT_EQ(world.log.names(),
        (std::vector<QString> { QStringLiteral("isRunningAsAdmin"), QStringLiteral("runAsAdministrator") }));

    // A second world keeps the accepted prompt apart from the log and the declined outcome above.
    FakeTaskWorld w;
    w.core.elevate = Outcome::ok();
    TunModeToggleTask accepted(
        true, true, QStringLiteral("tun_mode_2"), [](bool, const QString &, bool) {}, w.services());
    const TaskResult restarting = runOnClock(accepted, w.clock);
    EXPECT_EQ(restarting.message, QStringLiteral("正在以管理员权限重启应用程序..."));
    EXPECT_EQ(restarting.data->value(QStringLiteral("adminRestart")), true);
}

TEST_F(TasksTest, TunOffNeverElevatesAndKeepsTheOldStateWhenTheRestartFails)
{
    // Switching off goes straight to the restart, which is refused here.
    world.core.restartOutcomes = { Outcome::no() };
    std::vector<bool> states;
    TunModeToggleTask task(
        true, false, QStringLiteral("tun_mode_1"), [&](bool, const QString &, bool s) { states.push_back(s); },
        world.services());
    const TaskResult result = runOnClock(task, world.clock);
    EXPECT_EQ(result.message, QStringLiteral("禁用 TUN 模式失败: core said no"));
    // The one recorded TUN mode is the old value, true; the requested false is not left behind
    // when the restart fails. The callback reports the same old state.
    EXPECT_EQ(world.core.tunModes, std::vector<bool> { true });
    EXPECT_EQ(states, std::vector<bool> { true });
    EXPECT_EQ(world.log.count(QStringLiteral("isRunningAsAdmin")), 0);
    EXPECT_EQ(world.log.count(QStringLiteral("runAsAdministrator")), 0);

    FakeTaskWorld w;
    // Already elevated, so switching on needs no prompt and goes through to the restart.
    w.core.admin = true;
    TunModeToggleTask on(
        true, true, QStringLiteral("tun_mode_2"), [](bool, const QString &, bool) {}, w.services());
    EXPECT_EQ(runOnClock(on, w.clock).message, QStringLiteral("成功启用 TUN 模式并重启服务"));
    EXPECT_EQ(w.core.tunModes, std::vector<bool> { true });
}

// ---- mode ----

TEST_F(TasksTest, ModeChangeMapsLabelsToCoreModes)
{
    struct Case {
        QString newMode;
        QString coreMode;
        QString message;
    };
    // "Fancy" is a label the task does not know: the core gets "rule", while the message and the
    // callback keep the label as given. The "Rule" case asks for the mode already in use and still
    // sends a switch.
    const Case cases[] = {
        { QStringLiteral("Global"), QStringLiteral("global"), QStringLiteral("成功切换到全局模式") },
        { QStringLiteral("Direct"), QStringLiteral("direct"), QStringLiteral("成功切换到直连模式") },
        { QStringLiteral("Rule"), QStringLiteral("rule"), QStringLiteral("成功切换到规则模式") },
        { QStringLiteral("Fancy"), QStringLiteral("rule"), QStringLiteral("成功切换到Fancy模式") },
    };
    for (const auto &c : cases) {
        FakeTaskWorld w;
        QString modeAfter;
        ProxyModeChangeTask task(
            QStringLiteral("Rule"), QStringLiteral("mode_change_1"), c.newMode,
            [&](bool, const QString &, const QString &m) { modeAfter = m; }, false, w.services());
        const TaskResult result = runOnClock(task, w.clock);
        EXPECT_EQ(w.core.switchedModes, std::vector<QString> { c.coreMode });
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(modeAfter, c.newMode);
    }

    // With the core stopped the callback hands back the old mode, "Rule", so a caller can put its
    // selection back.
    world.core.running = false;
    QString modeAfter;
    ProxyModeChangeTask stopped(
        QStringLiteral("Rule"), QStringLiteral("mode_change_2"), QStringLiteral("Global"),
        [&](bool, const QString &, const QString &m) { modeAfter = m; }, false, world.services());
    EXPECT_EQ(runOnClock(stopped, world.clock).message, QStringLiteral("代理服务未运行，无法切换模式"));
    EXPECT_EQ(modeAfter, QStringLiteral("Rule"));
}

// ---- authentication ----

NodeModel node(int id, const char *name)
{
    // The remaining fields keep their defaults, so two calls with the same arguments give nodes
    // that compare equal.
    NodeModel n;
    n.id = id;
    n.name = QString::fromUtf8(name);
    return n;
}

TEST_F(TasksTest, AuthenticationSelectsTheServersNodeOnlyWhenNoneIsSelected)
{
    // The account's answer holds either a node, which means success, or a Json object describing a
    // refusal.
    world.account.answer = node(5, "Osaka");
    std::vector<NodeModel> authenticated;
    // FAIL() in the failure callback makes the test fail if the wrong one of the two callbacks
    // runs.
    AuthenticateTask first(
        QStringLiteral("auth_1"), [](const QString &, std::optional<int>) { FAIL(); },
        [&](const NodeModel &n) { authenticated.push_back(n); }, world.services());
    const TaskResult result = runOnClock(first, world.clock);
    EXPECT_EQ(result.message, QStringLiteral("用户认证成功，获取节点: Osaka"));
    EXPECT_EQ(result.data->value(QStringLiteral("useAuthNode")), true);
    // The key is left out altogether, not set to an empty node, when nothing was selected before.
    EXPECT_FALSE(result.data->contains(QStringLiteral("previousNode")));
    EXPECT_EQ(world.configManager.getSelectedNode(), node(5, "Osaka"));
    EXPECT_EQ(world.configManager.getSelectedNodeName(), AppConfigManager::kNoNodeText)
        << "selected without a UI update";

    // The same world is used on purpose: the Osaka node selected by the first run has to be there
    // when the second one answers with Kyoto.
    world.account.answer = node(6, "Kyoto");
    AuthenticateTask second(
        QStringLiteral("auth_2"), [](const QString &, std::optional<int>) { FAIL(); },
        [&](const NodeModel &n) { authenticated.push_back(n); }, world.services());
    const TaskResult kept = runOnClock(second, world.clock);
    EXPECT_EQ(kept.data->value(QStringLiteral("useAuthNode")), false);
    EXPECT_EQ(kept.data->value(QStringLiteral("previousNode")).value<NodeModel>(), node(5, "Osaka"));
    EXPECT_EQ(world.configManager.getSelectedNode(), node(5, "Osaka"));
    // The success callback runs both times, including the run whose node was not adopted.
    EXPECT_EQ(authenticated.size(), 2U);
}

TEST_F(TasksTest, AuthenticationFailuresCarryTheirTextAndCode)
{
    // The result's text and the callback's are listed apart because they differ for a refusal by
    // the server: the result adds a prefix and the code, the callback gets the bare text and the
    // code separately.
    struct Case {
        std::variant<NodeModel, Json> answer;
        std::optional<AuthRequestError> httpError;
        QString result;
        QString callbackText;
        std::optional<int> code;
    };
    // An empty object falls back to a default text and code 0. With errorMsg and errorCode given,
    // both are taken over, as 403 shows. An HTTP error wins over the answer, and its text goes
    // unchanged to the result and the callback.
    const Case cases[] = {
        { Json::object(), std::nullopt, QStringLiteral("用户认证失败: 认证失败 (错误码: 0)"),
            QStringLiteral("认证失败"), 0 },
        { Json { { "errorMsg", "套餐已过期" }, { "errorCode", 403 } }, std::nullopt,
            QStringLiteral("用户认证失败: 套餐已过期 (错误码: 403)"), QStringLiteral("套餐已过期"), 403 },
        { NodeModel {}, AuthRequestError(QStringLiteral("登录已过期"), 401), QStringLiteral("登录已过期"),
            QStringLiteral("登录已过期"), 401 },
    };
    for (const auto &c : cases) {
        FakeTaskWorld w;
        w.account.answer = c.answer;
        w.account.httpError = c.httpError;
        std::vector<std::pair<QString, std::optional<int>>> failures;
        AuthenticateTask task(
            QStringLiteral("auth_1"),
            [&](const QString &m, std::optional<int> code) { failures.emplace_back(m, code); },
            [](const NodeModel &) { FAIL(); }, w.services());
        const TaskResult result = runOnClock(task, w.clock);
        EXPECT_FALSE(result.isSuccess);
        EXPECT_EQ(result.message, c.result);
        // Stops the case before failures[0] is read if the callback did not run.
        ASSERT_EQ(failures.size(), 1U);
        EXPECT_EQ(failures[0].first, c.callbackText);
        EXPECT_EQ(failures[0].second, c.code);
    }
}
} // namespace
