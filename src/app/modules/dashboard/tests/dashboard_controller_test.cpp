// The dashboard controller on fake services, the real task queue and the manual clock.

#include "app/core/path_manager.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/modules/dashboard/controllers/dashboard_backend.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/modules/dashboard/controllers/dashboard_tray.h"
#include "app/routes/router.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "fake_dashboard_backend.h"
#include "fake_task_services.h"
#include "fake_tray_facility.h"
#include "recording_launcher.h"

#include "app/core/clash_manager.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the namespace of the argument's type, so this has to stand
// where QString is declared, also in a Qt built with its own namespace. A failed comparison then
// prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

#include <deque>

using namespace std::chrono_literals;

namespace
{
// A task that holds the queue until the clock passes `duration`.
class HoldingTask final : public ServiceTask
{
public:
    HoldingTask(QString id, QString name, Clock &clock, std::chrono::milliseconds duration)
        : ServiceTask(std::move(id), std::move(name), TaskPriority::normal, 60s)
        , m_clock(clock)
        , m_duration(duration)
    {
    }

protected:
    QCoro::Task<TaskResult> execute() override
    {
        // The sleep is on the manual clock, so the task ends when a test advances that clock far
        // enough, not after real time.
        co_await m_clock.sleep(m_duration);
        co_return TaskResult::success({}, QStringLiteral("held"));
    }

private:
    // Held by reference, so the clock has to outlive a task that is still asleep.
    Clock &m_clock;
    std::chrono::milliseconds m_duration;
};
} // namespace

// Wires a DashboardController to fakes that record what it does. A test acts on the controller or
// changes what a fake answers, moves the clock with run(), then checks controller state, recorded
// calls, the activity log, or the dialogs and notifications seen so far.
class DashboardControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NodeModel node;
        node.id = 1;
        node.name = QStringLiteral("Tokyo");
        world.configManager.setNodeList({ node });
        // The account answers with the same node the list holds, which lets a start pass its
        // authentication; a test that wants a failure replaces this answer.
        world.account.answer = node;
        // The signal also comes when nothing is shown any more, hence the isEmpty() check. Keeping
        // the dialogs lets a test look at one after it has closed.
        QObject::connect(&dialogs, &AppDialogs::currentChanged, [this] {
            const ShownDialog shown = dialogs.current();
            if (!shown.isEmpty()) {
                dialogsSeen.push_back(shown);
            }
        });
        QObject::connect(&notifications, &NotificationService::currentChanged, [this] {
            const ShownNotification shown = notifications.current();
            if (!shown.isEmpty()) {
                notificationsSeen.push_back(shown);
            }
        });
        // Built after both recorders are connected, so a dialog or notification raised from the
        // constructor on would be seen too.
        controller = std::make_unique<DashboardController>(DashboardServices { backend, world.configManager,
            world.preferences, tasks, services(), dialogs, notifications, router, world.logger, world.clock, links });
    }

    TaskServices services()
    {
        return TaskServices { world.core, world.channel, systemProxy, world.account, world.configManager, world.clock,
            world.logger };
    }

    // Moves the clock in 100 ms steps, letting queued work run after each.
    void run(std::chrono::milliseconds duration)
    {
        // Small steps matter because a sleep begun after one wake-up counts from that moment; one
        // large jump would let only the first of several chained waits end. Events are processed
        // before the step so that pending work can reach its sleep, and after it so that woken
        // work runs on. Durations round up to 100 ms: 250 ms moves the clock by 300.
        for (std::chrono::milliseconds passed { 0 }; passed < duration; passed += 100ms) {
            QCoreApplication::processEvents();
            world.clock.advance(100ms);
            QCoreApplication::processEvents();
        }
    }

    // Answers the open dialog with `choice` ("confirm", "cancel") and closes it.
    void answerDialog(const QString &choice)
    {
        // Read before the choice is delivered, because the choice may already change the current
        // dialog, and both calls have to name the same one.
        const int id = dialogs.current().id;
        ASSERT_NE(id, 0) << "no dialog is open";
        dialogs.choose(id, choice);
        dialogs.closed(id);
        QCoreApplication::processEvents();
    }

    void startRunning()
    {
        controller->startProxy();
        run(10s);
        // A failed ASSERT leaves just this helper, not the calling test, so the log is printed
        // here to explain failures that follow.
        ASSERT_TRUE(controller->isRunning()) << controller->activityLog().join(QLatin1Char('\n')).toStdString();
    }

    // Looks for a part of a line, since each line starts with a timestamp. The log keeps its last
    // 100 lines, so a text from much earlier may already be gone.
    [[nodiscard]] bool logHas(const QString &text) const
    {
        for (const QString &line : controller->activityLog()) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] int logCount(const QString &text) const
    {
        int count = 0;
        for (const QString &line : controller->activityLog()) {
            count += line.contains(text) ? 1 : 0;
        }
        return count;
    }
    // The title has to match in full, the message in part; without a second argument any message
    // will do.
    [[nodiscard]] bool notified(const QString &title, const QString &messagePart = {}) const
    {
        for (const ShownNotification &shown : notificationsSeen) {
            if (shown.title == title && shown.message.contains(messagePart)) {
                return true;
            }
        }
        return false;
    }
    // Counts calls recorded by the fakes in the world's own log, which is separate from the
    // controller's activity log.
    [[nodiscard]] int taskCalls(const QString &name) const { return world.log.count(name); }

    // Every queued notification is shown in turn on the clock.
    void drainNotifications() { run(30s); }

    // Order matters among these members. `tasks`, `dialogs`, `router` and `notifications` are
    // built from the world's logger or clock, and the controller comes last so that it is
    // destroyed first, while the services it uses still exist.
    FakeTaskWorld world;
    RecordingSystemProxy systemProxy;
    ServiceTaskManager tasks { world.logger, world.clock };
    FakeDashboardBackend backend;
    RecordingLauncher links;
    AppDialogs dialogs { world.logger };
    NotificationService notifications { world.clock };
    Router router { world.logger };
    std::vector<ShownDialog> dialogsSeen;
    std::vector<ShownNotification> notificationsSeen;
    std::unique_ptr<DashboardController> controller;
};

// ---- start and stop ----

TEST_F(DashboardControllerTest, StartRunsTheWholeSequenceAndSwitchesTheSystemProxyOnWithTheMixedPort)
{
    startRunning();
    EXPECT_FALSE(controller->isStarting());
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("代理服务已启动"));
    EXPECT_TRUE(controller->isTrafficMonitoring());
    ASSERT_EQ(systemProxy.sets.size(), 1u);
    // Both numbers are the mixed port, since the one port serves either kind of proxy traffic.
    EXPECT_EQ(systemProxy.sets[0], std::make_pair(10090, 10090));
    EXPECT_TRUE(controller->systemProxyEnabled());
    EXPECT_EQ(controller->proxyAddresses(), QStringList {});
    const QStringList log = controller->activityLog();
    ASSERT_FALSE(log.isEmpty());
    // A line starts with a bracketed date and time, so other tests match log lines by their
    // content or their end.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )")).match(log.last()).hasMatch())
        << log.last().toStdString();
}

TEST_F(DashboardControllerTest, StartDuringTheThreeSecondsAfterAStopIsRefusedAndSubmitsNothing)
{
    startRunning();
    controller->stopProxy();
    // Stops at the first step on which the proxy no longer runs, because the test needs the short
    // time in which isStopping() still holds. A fixed wait of ten seconds would pass over it.
    for (int step = 0; step < 100 && controller->isRunning(); ++step) {
        run(100ms);
    }
    ASSERT_FALSE(controller->isRunning());
    ASSERT_TRUE(controller->isStopping());
    // Taken before the press, since the first start already counts in both; the refusal shows as
    // no further task and one more dialog.
    const int startsBefore = taskCalls(QStringLiteral("startClash"));
    const auto dialogsBefore = dialogsSeen.size();

    controller->startProxy();
    run(500ms);
    EXPECT_EQ(taskCalls(QStringLiteral("startClash")), startsBefore);
    ASSERT_EQ(dialogsSeen.size(), dialogsBefore + 1);
    EXPECT_EQ(dialogsSeen.back().title, QStringLiteral("无法启动"));
    answerDialog(QStringLiteral("confirm"));

    // Moves past the three seconds, after which the stopping state ends by itself and the log says
    // that a start is possible again.
    run(10s);
    EXPECT_FALSE(controller->isStopping());
    EXPECT_TRUE(logHas(QStringLiteral("代理服务已完全停止，可以重新启动")));
}

TEST_F(DashboardControllerTest, ASecondPressDuringTheChecksBeforeAStartStartsNothing)
{
    // The access check stays open until this is completed, which holds the first start inside its
    // checks for as long as the test needs.
    Completion<bool> securityCheck;
    backend.accessGate = securityCheck;
    controller->startProxy();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isStarting()) << "the button shows the start from the press on";

    controller->startProxy();
    run(1s);
    // Still one check a second later: the second press ended before it reached the checks.
    EXPECT_EQ(backend.accessChecks, 1);
    EXPECT_TRUE(logHas(QStringLiteral("代理服务正在启动中，忽略重复点击")));

    // Lets the held start go on. The counts after it have to stay at one, which shows that the
    // second press was dropped and not merely postponed.
    securityCheck.complete(true);
    run(10s);
    ASSERT_TRUE(controller->isRunning()) << controller->activityLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(backend.accessChecks, 1);
    EXPECT_EQ(taskCalls(QStringLiteral("startClash")), 1);
    EXPECT_EQ(logCount(QStringLiteral("开始执行用户认证任务...")), 1);
}

TEST_F(DashboardControllerTest, AStartThatEndsInItsChecksLeavesTheStartingState)
{
    // The process runs but does not answer: the start ends at the connection-failed dialog.
    backend.probeThrows = true;
    controller->startProxy();
    run(200ms);
    EXPECT_TRUE(controller->isStarting()) << "while the dialog asks";
    // In this dialog "cancel" is the button that retries the connection. The start counts as ended
    // until the retry begins, so isStarting() is false in between.
    answerDialog(QStringLiteral("cancel"));
    EXPECT_FALSE(controller->isStarting());
    // Set before the clock moves again, so the retry one second later finds a core that answers.
    backend.probeThrows = false;
    run(10s); // "重试连接" starts again after a second
    EXPECT_TRUE(controller->isRunning()) << controller->activityLog().join(QLatin1Char('\n')).toStdString();
}

// A start whose ports were not ready yet switches the system proxy on three seconds later;
// a stop pressed a second after the start must not be overtaken by that switch.
TEST_F(DashboardControllerTest, AStopWithinTheThreeSecondsAfterAStartLeavesTheSystemProxyOff)
{
    // `clears` is how often the stop should switch the machine's proxy off: once where the machine
    // reports it on, not at all where it is off.
    struct Case {
        const char *name;
        bool machineProxyOn; // on although the switch shows off
        int clears;
    };
    const std::vector<Case> cases { { "system proxy off", false, 0 }, { "system proxy on", true, 1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ports of 0 mean that the core has none ready yet, which sends the start down the path
        // that switches the system proxy on three seconds later.
        world.core.status = Json { { "ports", { { "mixed", 0 }, { "http", 0 } } } };
        backend.systemProxy = Json { { "enabled", false } };
        // Both cases share one controller and one recorder, so the counts of the case before are
        // put back.
        systemProxy.sets.clear();
        systemProxy.clears = 0;
        controller->startProxy();
        // Steps until the proxy runs and no further, so that the stop below falls one second into
        // the three-second delay.
        for (int step = 0; step < 600 && !controller->isRunning(); ++step) {
            run(100ms);
        }
        ASSERT_TRUE(controller->isRunning());
        ASSERT_TRUE(logHas(QStringLiteral("代理端口未就绪，延迟3秒后启用系统代理")));
        backend.systemProxy = Json { { "enabled", c.machineProxyOn } };

        run(1s);
        controller->stopProxy();
        // Goes well past the moment the delayed switch was due, so an enable that survived the
        // stop would show up in `sets` or in the log.
        run(10s);
        EXPECT_FALSE(controller->isRunning());
        EXPECT_FALSE(controller->isStopping());
        EXPECT_EQ(logCount(QStringLiteral("延迟启用系统代理")), 0);
        EXPECT_TRUE(systemProxy.sets.empty()) << "the system proxy was never switched on";
        EXPECT_EQ(systemProxy.clears, c.clears);
        EXPECT_FALSE(controller->systemProxyEnabled());
    }
}

TEST_F(DashboardControllerTest, SystemProxySwitchWhileStoppedOnlyChangesTheSwitchAndTheNextStartTurnsItOn)
{
    controller->toggleSystemProxy(true);
    run(1s);
    EXPECT_TRUE(controller->systemProxyEnabled());
    // With no proxy running, the press changes the switch and tells the user, but the machine's
    // setting is left alone.
    EXPECT_TRUE(systemProxy.sets.empty());
    EXPECT_TRUE(notified(QStringLiteral("系统代理"), QStringLiteral("已启用")));

    controller->toggleSystemProxy(false);
    run(1s);
    EXPECT_FALSE(controller->systemProxyEnabled());

    // The switch was just turned off, and the start still turns the system proxy on: its state
    // before a start doesn't hold the start back.
    startRunning();
    EXPECT_EQ(systemProxy.sets.size(), 1u);
    EXPECT_TRUE(controller->systemProxyEnabled());
}

TEST_F(DashboardControllerTest, ChoosingTheCurrentModeSubmitsNothing)
{
    startRunning();
    // "Rule" is the mode the controller is in after a start, so choosing it gives the core nothing
    // to do.
    controller->setProxyMode(QStringLiteral("Rule"));
    run(1s);
    EXPECT_TRUE(world.core.switchedModes.empty());
    controller->setProxyMode(QStringLiteral("Global"));
    run(1s);
    // The controller names the mode "Global", while the core is handed the lower-case "global".
    EXPECT_EQ(world.core.switchedModes, std::vector<QString> { QStringLiteral("global") });
    EXPECT_EQ(controller->proxyMode(), QStringLiteral("Global"));
}

TEST_F(DashboardControllerTest, ASecondSwitchPressWithinHalfASecondOrDuringASameKindTaskIsIgnored)
{
    startRunning();
    // Sets and clears are added up so that one figure tells how many switches reached the machine,
    // whichever way they went.
    const auto before = systemProxy.sets.size() + static_cast<std::size_t>(systemProxy.clears);
    run(1s);
    // Within 500 ms of the first press.
    controller->toggleSystemProxy(false);
    // No clock time passes between the two presses, so this one falls inside the half second and
    // is dropped; the sum grows by one, not two.
    controller->toggleSystemProxy(true);
    run(1s);
    EXPECT_EQ(systemProxy.sets.size() + static_cast<std::size_t>(systemProxy.clears), before + 1);
    EXPECT_TRUE(logHas(QStringLiteral("系统代理切换正在进行中，忽略重复点击")));

    // While a task of the same kind runs.
    auto holding = std::make_shared<HoldingTask>(
        QStringLiteral("sys_proxy_hold"), QStringLiteral("启用系统代理"), world.clock, 5s);
    // A QCoro task starts running when it is called, so this submits the task without waiting for
    // its result. Taking the pointer by value keeps the task alive in the coroutine while it is
    // suspended.
    auto wait = [](ServiceTaskManager &tasks, std::shared_ptr<ServiceTask> task) -> QCoro::Task<> {
        (void)co_await tasks.addTask(std::move(task));
    };
    wait(tasks, holding);
    // Gives the queue time to start the task. The last press is by now more than half a second
    // old, so the refusal below comes from the running task and not from the repeat guard.
    run(300ms);
    ASSERT_FALSE(tasks.getRunningTasks().empty());
    controller->toggleSystemProxy(true);
    // Checked without moving the clock: the press is turned down before toggleSystemProxy()
    // returns.
    EXPECT_TRUE(logHas(QStringLiteral("检测到系统代理任务正在执行中，忽略重复点击")));

    // The same class as the task before; its id and name are what set it apart as a TUN task.
    auto tun = std::make_shared<HoldingTask>(
        QStringLiteral("tun_mode_hold"), QStringLiteral("启用TUN模式"), world.clock, 5s);
    wait(tasks, tun);
    run(300ms);
    controller->toggleTunMode(true);
    EXPECT_TRUE(logHas(QStringLiteral("检测到TUN模式任务正在执行中，忽略重复点击")));
    // Both holding tasks have ended by then, and still no TUN change has reached the core, so the
    // ignored press was not kept for later.
    run(6s);
    EXPECT_TRUE(world.core.tunModes.empty());
}

TEST_F(DashboardControllerTest, AFailedAuthenticationShowsTheTasksMessage)
{
    // An object with an error message and code takes the place of the node, which makes the
    // authentication step fail.
    world.account.answer = Json { { "errorMsg", "账户已过期" }, { "errorCode", 403 } };
    controller->startProxy();
    run(1s);
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(controller->isStarting());
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("验证失败"));
    ASSERT_FALSE(dialogsSeen.empty());
    EXPECT_EQ(dialogsSeen.back().title, QStringLiteral("认证失败"));
    const QString message = dialogsSeen.back().message;
    EXPECT_TRUE(message.contains(QStringLiteral("账户已过期"))) << message.toStdString();
    // Authentication comes before the core is started, so its failure leaves no start task behind.
    EXPECT_EQ(taskCalls(QStringLiteral("startClash")), 0);
}

TEST_F(DashboardControllerTest, TheSecurityDialogRetriesOrSkips)
{
    // `checks` holds the answers in the order they are asked for: the first for the start's own
    // check, the second for the check after a retry. Skipping asks no second time, so its row
    // needs one answer.
    struct Case {
        std::deque<bool> checks;
        bool retry;
        bool starts;
        const char *logLine;
    };
    const std::vector<Case> cases {
        { { false, false }, true, false, "重试后程序仍然不可访问，启动失败" },
        { { false, true }, true, true, "重试成功，程序现在可以访问" },
        { { false }, false, true, "用户跳过安全检测，尝试继续启动" },
    };
    for (const Case &c : cases) {
        // Makes a new controller for each case, as the second case leaves the old one running. The
        // fakes stay the same, which is why trustShown is put back at the end of the loop.
        SetUp();
        backend.accessible = c.checks;
        backend.trustAnswer = c.retry;
        controller->startProxy();
        run(10s);
        EXPECT_EQ(backend.trustShown, 1);
        EXPECT_EQ(controller->isRunning(), c.starts) << c.logLine;
        EXPECT_TRUE(logHas(QString::fromUtf8(c.logLine))) << c.logLine;
        backend.trustShown = 0;
    }
}

// ---- monitors and restart ----

TEST_F(DashboardControllerTest, TheMonitorsShowTheRunningLineAndTrafficAndStopWithTheProxy)
{
    startRunning();
    // Gives both monitors time for a first reading, which fills the status line and the traffic
    // figures.
    run(3s);
    EXPECT_EQ(controller->serviceStatusText(), QStringLiteral("运行中 - 端口: MIXED(10090)"))
        << controller->activityLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(controller->serviceStatusColor(), QStringLiteral("#6BCF7F"));
    EXPECT_EQ(controller->serviceStatusDetail(), QStringLiteral(" MIXED:10090"));
    EXPECT_EQ(controller->uploadSpeed(), ClashManager::formatSpeed(2048));
    EXPECT_EQ(controller->downloadTotal(), ClashManager::formatTraffic(8192));

    controller->stopProxy();
    // Long enough to pass the three seconds that follow a stop.
    run(4s);
    EXPECT_FALSE(controller->isTrafficMonitoring());
    // The speeds fall back to zero because nothing flows any more, while the totals go on showing
    // what was transferred.
    EXPECT_EQ(controller->uploadSpeed(), QStringLiteral("0 B/s"));
    EXPECT_EQ(controller->uploadTotal(), ClashManager::formatTraffic(4096)) << "totals keep their values";
    EXPECT_EQ(controller->serviceStatusText(), QString());
}

TEST_F(DashboardControllerTest, CoreExitsRestartAtOnceThenCoolDownThenGiveUpAfterThree)
{
    startRunning();
    ASSERT_TRUE(backend.exitHandler);
    // Restarts that fail keep the counter, so the attempts add up.
    world.core.restartOutcomes = std::deque<Outcome>(40, Outcome::no());

    // The handler the controller gave to the backend; calling it stands for the core process
    // ending by itself.
    backend.exitHandler();
    // Just events are processed and the clock stands still, so the first restart is shown to begin
    // without a delay.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->autoRestartAttempts(), 1);
    EXPECT_TRUE(controller->isAutoRestarting());
    EXPECT_FALSE(controller->isTrafficMonitoring()) << "both monitors pause during the restart";
    EXPECT_EQ(controller->serviceStatusText(), QString());
    EXPECT_EQ(controller->uploadSpeed(), QStringLiteral("0 B/s"));
    EXPECT_TRUE(logHas(QStringLiteral("开始自动重启 (尝试 1/3)")));
    // Long enough for the restart to use up its failing attempts and end. It also puts the next
    // exit about 60 s after the first, halfway through the cool-down.
    run(60s);
    EXPECT_FALSE(controller->isAutoRestarting());
    EXPECT_TRUE(logHas(QStringLiteral("自动重启失败: ")));

    // A second exit within 120 s only logs the remaining cool-down.
    const int restartsBefore = taskCalls(QStringLiteral("restartClash"));
    backend.exitHandler();
    run(1s);
    // Of the 120 s about 60 have passed, so 60 remain; 59 is accepted too, for the case that the
    // division into seconds rounds down.
    EXPECT_TRUE(controller->activityLog()
                    .join(QLatin1Char('\n'))
                    .contains(QRegularExpression(QStringLiteral("自动重启冷却中，剩余时间: (59|60)秒"))));
    EXPECT_EQ(taskCalls(QStringLiteral("restartClash")), restartsBefore);
    // An exit during the cool-down doesn't use up one of the three attempts.
    EXPECT_EQ(controller->autoRestartAttempts(), 1);

    // Together with the 61 s before, this puts the next exit 121 s after the first restart began,
    // just past the cool-down.
    run(60s);
    backend.exitHandler();
    run(60s);
    EXPECT_TRUE(logHas(QStringLiteral("(尝试 2/3)")));
    run(120s);
    backend.exitHandler();
    run(60s);
    EXPECT_TRUE(logHas(QStringLiteral("(尝试 3/3)")));
    run(120s);
    // The fourth exit that could start a restart. Three attempts have failed, so this one brings
    // the final message.
    backend.exitHandler();
    run(1s);
    EXPECT_TRUE(logHas(QStringLiteral("已达到最大自动重启次数(3)，停止自动重启")));
    drainNotifications();
    EXPECT_TRUE(notified(QStringLiteral("服务异常")));
}

// The core process lives but no longer answers: consecutive unanswered status requests are
// counted, and the third in a row hands over to the automatic restart.
TEST_F(DashboardControllerTest, AHungCoreIsRestartedAfterThreeUnansweredStatusRequestsInARow)
{
    using Probe = DashboardBackend::Probe;
    constexpr Probe no = Probe::unanswered;
    // `probes` scripts how the status requests end, in order, and `restartAt` tells after which of
    // them the restart has to begin. In the last row the count goes 1, 2, stays at 2 for the
    // request not sent, and reaches 3 on the fourth.
    struct Case {
        const char *name;
        std::vector<Probe> probes;
        int restartAt; // the probe (1-based) whose outcome starts the restart; 0: none
    };
    const std::vector<Case> cases {
        { "three in a row", { no, no, no }, 3 },
        { "two are not enough", { no, no }, 0 },
        { "an answer in between starts the count again", { no, no, Probe::answered, no, no }, 0 },
        { "a request not sent neither counts nor clears", { no, no, Probe::notSent, no }, 4 },
    };
    const QString running = QStringLiteral("运行中 - 端口: MIXED(10090)");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startRunning();
        run(3s);
        ASSERT_EQ(controller->serviceStatusText(), running);
        // Scripted once the running line is up, so the requests of the start itself don't use up
        // any of these outcomes.
        backend.probes.assign(c.probes.begin(), c.probes.end());
        const int first = backend.probesSent;
        const int restartsBefore = taskCalls(QStringLiteral("restartClash"));
        // Goes one request past the script. With two unanswered requests that is a third one,
        // which shows that the monitor still asks and that the status line has not changed.
        for (int n = 1; n <= static_cast<int>(c.probes.size()) + 1; ++n) {
            // Waits for the request itself and not for a fixed time, for at most ten seconds.
            for (int step = 0; step < 100 && backend.probesSent < first + n; ++step) {
                run(100ms);
            }
            ASSERT_EQ(backend.probesSent, first + n);
            // A restart may be under way or already finished when the loop looks, so both the flag
            // and the number of restart tasks are asked.
            const bool restarted
                = controller->isAutoRestarting() || taskCalls(QStringLiteral("restartClash")) > restartsBefore;
            if (c.restartAt != 0 && n >= c.restartAt) {
                EXPECT_TRUE(restarted) << "probe " << n;
                if (n == c.restartAt) {
                    EXPECT_NE(controller->serviceStatusText(), running);
                }
                // The monitors pause during a restart, so waiting for further requests of the
                // script would make no sense.
                break;
            }
            EXPECT_FALSE(restarted) << "probe " << n;
            EXPECT_EQ(controller->serviceStatusText(), running) << "probe " << n;
        }
        if (c.restartAt != 0) {
            run(30s);
            EXPECT_TRUE(controller->isRunning());
            EXPECT_EQ(controller->serviceStatusText(), running) << "restarted, and the count starts afresh";
        }
        // The controller is used again for the next case, which begins with a start and therefore
        // needs a stopped proxy.
        controller->stopProxy();
        run(10s);
    }
}

TEST_F(DashboardControllerTest, ASuccessfulRestartBringsTheMonitorsBack)
{
    startRunning();
    // The restart outcomes are left as the fake has them, and with those the restart succeeds.
    backend.exitHandler();
    run(30s);
    EXPECT_FALSE(controller->isAutoRestarting());
    EXPECT_TRUE(controller->isRunning());
    EXPECT_TRUE(controller->isTrafficMonitoring());
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("运行中"));
    // Success puts the counter back to 0, so a later exit has all three attempts again; failed
    // restarts keep counting up.
    EXPECT_EQ(controller->autoRestartAttempts(), 0);
    EXPECT_EQ(controller->serviceStatusText(), QStringLiteral("运行中 - 端口: MIXED(10090)"));
    drainNotifications();
    EXPECT_TRUE(notified(QStringLiteral("自动重启成功")));
}

TEST_F(DashboardControllerTest, ACoreExitIsNotRestartedWhileStoppedStoppingOrSwitchingTun)
{
    // Stopped.
    backend.exitHandler();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->autoRestartAttempts(), 0);

    // Stopping.
    startRunning();
    // The exit follows the stop without any clock time between them, so it arrives while the stop
    // is under way. A core that ends then was asked to, and must not be brought back.
    controller->stopProxy();
    backend.exitHandler();
    QCoreApplication::processEvents();
    EXPECT_FALSE(logHas(QStringLiteral("进程意外退出")));
    run(10s);

    // Switching TUN.
    startRunning();
    // Switching TUN can take the core down as well, so an exit during the switch doesn't count as
    // unexpected.
    controller->toggleTunMode(true);
    backend.exitHandler();
    QCoreApplication::processEvents();
    EXPECT_FALSE(logHas(QStringLiteral("进程意外退出")));
}

TEST_F(DashboardControllerTest, TheSystemProxySwitchFollowsTheMachineOnlyFromOffToOn)
{
    startRunning();
    // The start has switched the proxy on, so it is switched off first to have an off state from
    // which the machine can pull the switch.
    controller->toggleSystemProxy(false);
    run(1s);
    ASSERT_FALSE(controller->systemProxyEnabled());
    backend.systemProxy = Json { { "enabled", true } };
    run(3s);
    EXPECT_TRUE(controller->systemProxyEnabled());

    // The other direction: the machine now reports off for longer than the monitor needed before,
    // and the switch keeps showing on.
    backend.systemProxy = Json { { "enabled", false } };
    run(6s);
    EXPECT_TRUE(controller->systemProxyEnabled()) << "a switch that shows on is never turned off";
}

TEST_F(DashboardControllerTest, RetryConnectionRunsTheWholeStartAgainAfterOneSecond)
{
    // The process runs but does not answer: the connection-failed dialog.
    backend.probeThrows = true;
    controller->startProxy();
    run(200ms);
    ASSERT_EQ(dialogsSeen.size(), 1u);
    EXPECT_EQ(dialogsSeen.back().title, QStringLiteral("内核连接异常"));
    EXPECT_EQ(backend.accessChecks, 1);
    // This is the retry button again, as the title "内核连接异常" offers the retry on its second choice.
    answerDialog(QStringLiteral("cancel"));
    run(800ms);
    EXPECT_EQ(backend.accessChecks, 1) << "not before one second";
    // Makes 1200 ms since the answer, past the second after which the start is repeated.
    run(400ms);
    EXPECT_EQ(backend.accessChecks, 2) << "the whole start runs again, security check included";
    // The core still doesn't answer, so the repeated start ends at the same dialog and shows it a
    // second time.
    EXPECT_EQ(dialogsSeen.size(), 2u);
}

TEST_F(DashboardControllerTest, TheKernelNotStartedDialogCancels)
{
    // No core process at all, as opposed to one that runs without answering; the start then shows
    // a different dialog.
    backend.coreRunning = false;
    controller->startProxy();
    run(200ms);
    ASSERT_FALSE(dialogsSeen.empty());
    EXPECT_EQ(dialogsSeen.back().title, QStringLiteral("内核未启动"));
    // Here "cancel" does give up, and no restart is submitted.
    answerDialog(QStringLiteral("cancel"));
    EXPECT_TRUE(logHas(QStringLiteral("用户取消手动重启")));
    EXPECT_EQ(taskCalls(QStringLiteral("restartClash")), 0);
}

TEST_F(DashboardControllerTest, AFailedManualRestartShowsTheTasksMessageInsideTheAdvice)
{
    backend.coreRunning = false;
    // More failures than the restart should need, so that repeated attempts inside the task fail
    // as well.
    world.core.restartOutcomes = std::deque<Outcome>(40, Outcome::no());
    controller->startProxy();
    run(500ms);
    // Confirming this dialog asks for the manual restart.
    answerDialog(QStringLiteral("confirm"));
    run(60s);
    ASSERT_FALSE(dialogsSeen.empty());
    EXPECT_EQ(dialogsSeen.back().title, QStringLiteral("重启失败"));
    const QString message = dialogsSeen.back().message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("手动重启内核失败：\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\n\n建议：\n• 检查应用权限"))) << message.toStdString();
    // The text on the right is the same advice with nothing in the place of the reason, so a
    // longer message means that the task's own message was put in.
    EXPECT_GT(message.size(),
        QStringLiteral("手动重启内核失败：\n\n\n建议：\n• 检查应用权限\n• 重新启动应用\n• 联系技术支持").size());
}

// ---- account ----

TEST_F(DashboardControllerTest, AccountTextsFollowTheCounterRules)
{
    // The three counters as the user record might hold them, each of any JSON type, and the texts
    // the card should show for them.
    struct Case {
        const char *name;
        Json transfer;
        Json u;
        Json d;
        const char *used;
        const char *total;
        const char *percent;
    };
    // In the fifth row the upload counts 0, so 100 of 1024 bytes give 9.77, shown as 9.8%. In the
    // last row the text "1024.9" is no integer and counts 0, while the number 1024.9 is cut to
    // 1024, which is half of 2048.
    const std::vector<Case> cases {
        { "one above 2^50 as text is unlimited", "1125899906842625", 0, 0, "0 B", "无限制", "0.1%" },
        { "exactly 2^50 as text is an allowance", "1125899906842624", 0, 0, "0 B", "1.00 PB", "0.0%" },
        { "an integer above 2^50 is an allowance", Json(qint64(1) << 51), 0, 0, "0 B", "2.00 PB", "0.0%" },
        { "a zero allowance", 0, 512, 512, "1.00 KB", "0 B", "0.0%" },
        { "an unparsable upload counts 0", 1024, "abc", 100, "100 B", "1.00 KB", "9.8%" },
        { "texts and fractions", "2048", "1024.9", 1024.9, "1.00 KB", "2.00 KB", "50.0%" },
    };
    for (const Case &c : cases) {
        UserModel user;
        user.transferEnable = c.transfer;
        user.u = c.u;
        user.d = c.d;
        controller->updateUserInfoDisplay(user);
        EXPECT_EQ(controller->usedTrafficText(), QString::fromUtf8(c.used)) << c.name;
        EXPECT_EQ(controller->totalTrafficText(), QString::fromUtf8(c.total)) << c.name;
        EXPECT_EQ(controller->trafficPercentText(), QString::fromUtf8(c.percent)) << c.name;
    }
    UserModel withoutUpload;
    withoutUpload.transferEnable = Json(1);
    withoutUpload.d = Json(1);
    withoutUpload.account = QStringLiteral("someone@kelmar.invalid");
    // Still the "1.00 KB" of the last row; the record without "u" has to leave it standing while
    // its account name is taken over.
    const QString usedBefore = controller->usedTrafficText();
    controller->updateUserInfoDisplay(withoutUpload);
    EXPECT_EQ(controller->usedTrafficText(), usedBefore) << "a record without \"u\" keeps the texts";
    EXPECT_EQ(controller->userAccount(), QStringLiteral("someone@kelmar.invalid"));
}

TEST_F(DashboardControllerTest, FormatTraffic)
{
    EXPECT_EQ(DashboardController::formatTraffic(0), QStringLiteral("0 B"));
    EXPECT_EQ(DashboardController::formatTraffic(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(DashboardController::formatTraffic(1536), QStringLiteral("1.50 KB"));
    // PB is the largest unit, so 2^60 bytes stay in it and the number goes past 1024.
    EXPECT_EQ(DashboardController::formatTraffic(qint64(1) << 60), QStringLiteral("1024.00 PB"));
}

TEST_F(DashboardControllerTest, AFailedUserInfoRequestKeepsTheTextsAndSaysSo)
{
    UserModel user;
    user.account = QStringLiteral("a@kelmar.invalid");
    user.expiredAt = QStringLiteral("2030-01-01 00:00:00");
    backend.user = user;
    controller->refreshUserInfo();
    run(100ms);
    EXPECT_EQ(controller->expiryText(), QStringLiteral("2030-01-01 00:00:00"));
    // Without a user the backend's request fails. The expiry text of the first answer has to stay
    // on the card.
    backend.user.reset();
    controller->refreshUserInfo();
    // The success of the first refresh and the failure of the second are shown one after the
    // other, so both are looked for after the queue has run out.
    drainNotifications();
    EXPECT_EQ(controller->expiryText(), QStringLiteral("2030-01-01 00:00:00"));
    EXPECT_TRUE(notified(QStringLiteral("错误"), QStringLiteral("获取用户信息失败，请重试")));
    EXPECT_TRUE(notified(QStringLiteral("刷新"), QStringLiteral("用户信息已刷新")));
    EXPECT_FALSE(controller->isLoadingUserInfo());
}

TEST_F(DashboardControllerTest, AccountLinksCarryEncodedCredentialsOnlyWhereAskedAndNeverInTheLog)
{
    SysConfigModel sys;
    sys.userBuy = QStringLiteral("https://127.0.0.1:9/pages/buy");
    sys.userTutorial = QStringLiteral("https://127.0.0.1:9/pages/tutorial");
    sys.userTicket = QStringLiteral("https://127.0.0.1:9/pages/ticket");
    world.configManager.setSysConfig(sys);

    // Without a stored password: no query at all.
    world.preferences.setString(QStringLiteral("user_email"), QStringLiteral("demo@kelmar.invalid"));
    controller->rechargeAccount();
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_FALSE(links.opened[0].hasQuery());

    // Holds the characters with a meaning in a query, and a space, so each of them has to be
    // encoded to come back unchanged.
    const QString password = QStringLiteral("p&ss#w=rd with space");
    world.preferences.setString(QStringLiteral("user_password"), password);
    controller->rechargeAccount();
    controller->showTutorial();
    controller->contactSupport();
    ASSERT_EQ(links.opened.size(), 4u);
    const QUrlQuery query(links.opened[1]);
    // Fully decoded, because the comparison is with the password as it was stored.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("demo@kelmar.invalid"));
    // An unencoded `#` would have begun a fragment and cut the password short.
    EXPECT_FALSE(links.opened[1].hasFragment());
    EXPECT_FALSE(links.opened[2].hasQuery()) << "the tutorial never carries credentials";
    EXPECT_TRUE(QUrlQuery(links.opened[3]).hasQueryItem(QStringLiteral("password")));
    for (const QString &line : controller->activityLog()) {
        // The log is searched for the beginning of the password both as stored and as it looks
        // inside a URL.
        EXPECT_FALSE(line.contains(QStringLiteral("p&ss"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("p%26ss"))) << line.toStdString();
    }

    // A missing entry shows the table's notification.
    controller->shareReferralLink();
    // The configuration above has no referral address, so nothing opens and the user is told to
    // sign in again.
    drainNotifications();
    EXPECT_EQ(links.opened.size(), 4u);
    EXPECT_TRUE(notified(QStringLiteral("推广地址"), QStringLiteral("推广链接未找到，请重新登录")));
}

// The page addresses come from the system configuration, which anyone on the way to a
// plain-HTTP account server can write: only web and mail links open, only HTTPS pages get the
// credentials, and they go where the page's own route survives.
TEST_F(DashboardControllerTest, AccountLinksOpenOnlyAllowedSchemesAndKeepTheirRoute)
{
    world.preferences.setString(QStringLiteral("user_email"), QStringLiteral("demo@kelmar.invalid"));
    world.preferences.setString(QStringLiteral("user_password"), QStringLiteral("p&ss#w=rd"));
    // The stored values in encoded form: `@` is %40, `&` %26, `#` %23 and `=` %3D.
    const std::string credentials = "email=demo%40kelmar.invalid&password=p%26ss%23w%3Drd";
    struct Case {
        std::string page;
        std::optional<std::string> opened; // none: refused
    };
    // For an address with a `#/` route the credentials go behind the route, since a page that
    // routes by fragment reads its parameters there. They join with `?`, or with `&` where the
    // part they go to already has a query.
    const Case cases[] = {
        { "file:///etc/passwd", std::nullopt },
        { "smb://files.invalid/share", std::nullopt },
        { "javascript:alert(1)", std::nullopt },
        { "kelmar-handler://run/now", std::nullopt },
        { "http://127.0.0.1:9/pages/buy", "http://127.0.0.1:9/pages/buy" },
        { "https://127.0.0.1:9/pages/buy", "https://127.0.0.1:9/pages/buy?" + credentials },
        { "https://panel.invalid/user?lang=zh", "https://panel.invalid/user?lang=zh&" + credentials },
        { "https://panel.invalid/#/plan", "https://panel.invalid/#/plan?" + credentials },
        { "https://panel.invalid/?a=1#/plan?tab=2", "https://panel.invalid/?a=1#/plan?tab=2&" + credentials },
        { "mailto:support@kelmar.invalid", "mailto:support@kelmar.invalid" },
    };
    int refused = 0;
    for (const Case &item : cases) {
        SysConfigModel sys;
        sys.userBuy = QString::fromStdString(item.page);
        // Set anew for each address, so the controller has to read the configuration at the press
        // and not keep an earlier copy.
        world.configManager.setSysConfig(sys);
        links.opened.clear();
        controller->rechargeAccount();
        if (!item.opened) {
            // Counted so that the number of notifications afterwards can be compared with the
            // number of refusals, which is four.
            ++refused;
            EXPECT_TRUE(links.opened.empty()) << item.page;
            continue;
        }
        ASSERT_EQ(links.opened.size(), 1u) << item.page;
        EXPECT_EQ(links.opened[0].toEncoded().toStdString(), *item.opened);
    }
    // Notifications are shown in turn, so the clock has to run before all four have been seen.
    drainNotifications();
    int shown = 0;
    for (const ShownNotification &notice : notificationsSeen) {
        shown += notice.title == QStringLiteral("打开失败") && notice.message == QStringLiteral("无法打开链接") ? 1 : 0;
    }
    EXPECT_EQ(shown, refused);
    // The four are the plain page, the one with a query and the two with a route; the mail link
    // and the HTTP page open without this line.
    EXPECT_EQ(logCount(QStringLiteral("正在打开链接(带认证参数)")), 4) << "only the HTTPS pages carried credentials";
    EXPECT_EQ(logCount(QStringLiteral("链接不是 HTTPS，打开时不附带登录信息: http://127.0.0.1:9/pages/buy")), 1);
}

TEST_F(DashboardControllerTest, InitialisationAfterTheFirstFrameLoadsTheNodeAndEnds)
{
    // True from construction on; the work behind it waits for firstFrame().
    EXPECT_TRUE(controller->isInitializing());
    controller->firstFrame();
    run(1s);
    EXPECT_FALSE(controller->isInitializing());
    EXPECT_TRUE(logHas(QStringLiteral("应用初始化完成")));
    // No credentials are stored here, and the initialisation still comes to its end after saying
    // so.
    EXPECT_TRUE(logHas(QStringLiteral("登录信息不存在，请重新登录")));
}

TEST_F(DashboardControllerTest, ClosingStopsTheMonitorsAndLaterStepsFindNothing)
{
    startRunning();
    // Lets the short waits left over from the start run out, so that the difference measured below
    // comes from the monitors.
    run(60s);
    // The two monitors sleep between their ticks.
    const std::size_t whileRunning = world.clock.sleeperCount();
    ASSERT_GE(whileRunning, 2u);
    controller->onClose();
    // The monitor loops are still asleep at this point; destroying the controller doesn't wake
    // them.
    controller.reset();
    // The 3 s guard and the monitor loops wake on a controller that is gone, and end.
    run(10s);
    // Exactly two sleepers fewer: both loops woke, noticed that the controller is gone and did not
    // sleep again.
    EXPECT_EQ(world.clock.sleeperCount(), whileRunning - 2);
}

TEST_F(DashboardControllerTest, TheActivityLogKeepsTheLastHundredLines)
{
    for (int i = 0; i < 150; ++i) {
        controller->addLog(QStringLiteral("line %1").arg(i));
    }
    const QStringList log = controller->activityLog();
    ASSERT_EQ(log.size(), 100);
    EXPECT_TRUE(log.first().endsWith(QStringLiteral("line 50")));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("line 149")));
}

// ---- the tray ----

// The tray on the dashboard: a real tray manager over a notification area that records.
class DashboardTrayTest : public DashboardControllerTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because the bridge below needs the controller it creates; the tray
        // has to be initialised before the bridge fills its menu.
        DashboardControllerTest::SetUp();
        ASSERT_TRUE(tray.initialize());
        // No pointer is kept here, as the bridge belongs to the dashboard and goes with it.
        new DashboardTray(*controller, tray);
    }
    // The dashboard, and the tray bridge it owns, go before the tray they talk to.
    void TearDown() override { controller.reset(); }
    // Writes the menu as short texts: "-" for a separator, "*" after a checked entry and "(off)"
    // after a disabled one.
    [[nodiscard]] QStringList labels() const
    {
        QStringList shown;
        for (const TrayMenuItem &item : facility.menu) {
            shown << (item.separator ? QStringLiteral("-")
                                     : item.label + (item.checked ? QStringLiteral("*") : QString())
                        + (item.enabled ? QString() : QStringLiteral("(off)")));
        }
        return shown;
    }
    [[nodiscard]] qsizetype toolTipSets() const { return facility.calls.count(QStringLiteral("setToolTip")); }

    // These members are destroyed before those of the base class, the controller among them, which
    // is why TearDown() has to drop the controller by hand. Among themselves they are declared in
    // the order in which they need each other.
    QTemporaryDir dir;
    PathManager paths { dir.path() };
    FakeTrayFacility facility;
    TrayManagerWrapper tray { facility, world.logger, paths };
};

TEST(TrayToolTip, TellsTheStateAndWhileRunningTheSpeeds)
{
    // The speeds are filled in for each state, so the cases that are not connected also show that
    // the text leaves them out.
    const auto state = [](bool running, bool busy) {
        TrayProxyState s;
        s.running = running;
        s.busy = busy;
        s.mode = QStringLiteral("Rule");
        s.uploadSpeed = QStringLiteral("1.5 KB/s");
        s.downloadSpeed = QStringLiteral("2.3 MB/s");
        return s;
    };
    struct Case {
        std::optional<TrayProxyState> state;
        QString text;
    };
    // `busy` alone doesn't tell the direction: with the proxy stopped it reads as connecting, with
    // the proxy running as disconnecting.
    for (const Case &c : {
             Case { std::nullopt, QStringLiteral("Tarvo") }, // before sign-in
             Case { state(false, false), QStringLiteral("Tarvo - 未连接") },
             Case { state(false, true), QStringLiteral("Tarvo - 正在连接") },
             Case { state(true, false), QStringLiteral("Tarvo - 已连接\n↑ 1.5 KB/s  ↓ 2.3 MB/s") },
             Case { state(true, true), QStringLiteral("Tarvo - 正在断开") },
         }) {
        EXPECT_EQ(TrayManagerWrapper::toolTipFor(c.state), c.text);
    }
}

TEST_F(DashboardTrayTest, TheTooltipFollowsEachReadingOnceAndOnlyWhenTheRoundedFiguresChange)
{
    EXPECT_EQ(facility.toolTip, QStringLiteral("Tarvo - 未连接"));
    startRunning();
    EXPECT_EQ(facility.toolTip, QStringLiteral("Tarvo - 已连接\n↑ 2.0 KB/s  ↓ 1.0 KB/s"));

    // Readings that round to the same figures leave the tooltip alone.
    const qsizetype sets = toolTipSets();
    // 2050 and 1030 bytes are 2.002 and 1.006 KB, which still round to the 2.0 and 1.0 already
    // shown.
    backend.traffic = Json { { "up", 2050 }, { "down", 1030 } };
    run(3s);
    EXPECT_EQ(toolTipSets(), sets);

    // New figures show with the next reading; the upload's and the download's change of one
    // reading are one update, not two (nor a half-updated text in between).
    backend.traffic = Json { { "up", 5 << 20 }, { "down", 300 } };
    // Just long enough for one more reading, so the single update counted below belongs to that
    // reading.
    run(1100ms);
    EXPECT_EQ(facility.toolTip, QStringLiteral("Tarvo - 已连接\n↑ 5.0 MB/s  ↓ 300 B/s"));
    EXPECT_EQ(toolTipSets(), sets + 1);

    controller->stopProxy();
    run(10s);
    EXPECT_EQ(facility.toolTip, QStringLiteral("Tarvo - 未连接"));
}

TEST_F(DashboardTrayTest, TheMenuConnectsSwitchesTheModeAndDisconnectsThroughTheDashboardsOwnPaths)
{
    EXPECT_EQ(labels(),
        (QStringList { QStringLiteral("连接"), QStringLiteral("-"), QStringLiteral("规则模式(off)"),
            QStringLiteral("全局模式(off)"), QStringLiteral("直连模式(off)"), QStringLiteral("-"),
            QStringLiteral("显示窗口"), QStringLiteral("-"), QStringLiteral("退出") }));

    // "连接" is the power button: the whole start, and nothing more while it is under way.
    facility.choose(QStringLiteral("连接"));
    // Stops while the start is still under way, when the entry has to be disabled.
    run(200ms);
    EXPECT_TRUE(controller->isStarting());
    EXPECT_TRUE(labels().contains(QStringLiteral("连接(off)"))) << labels().join(u' ').toStdString();
    // Chosen again although it shows as disabled, in case a press is delivered from a menu that
    // was opened earlier.
    facility.choose(QStringLiteral("连接"));
    run(10s);
    ASSERT_TRUE(controller->isRunning());
    EXPECT_EQ(taskCalls(QStringLiteral("startClash")), 1) << "a second press during the start starts nothing";
    // Just the first five entries, which are those that change with the connection: the first now
    // disconnects, and the modes can be chosen.
    EXPECT_EQ(labels().mid(0, 5),
        (QStringList { QStringLiteral("断开连接"), QStringLiteral("-"), QStringLiteral("规则模式*"),
            QStringLiteral("全局模式"), QStringLiteral("直连模式") }));

    // A mode entry is the dashboard's mode control.
    facility.choose(QStringLiteral("全局模式"));
    run(1s);
    // The mode arrives at the core as it does from the dashboard's own control, and the check mark
    // moves with it.
    EXPECT_EQ(world.core.switchedModes, std::vector<QString> { QStringLiteral("global") });
    EXPECT_EQ(controller->proxyMode(), QStringLiteral("Global"));
    EXPECT_TRUE(labels().contains(QStringLiteral("全局模式*")));

    facility.choose(QStringLiteral("断开连接"));
    run(10s);
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(labels().front(), QStringLiteral("连接"));

    // Signed out, the dashboard goes, and the tray keeps its own two entries.
    controller.reset();
    EXPECT_EQ(labels(), (QStringList { QStringLiteral("显示窗口"), QStringLiteral("-"), QStringLiteral("退出") }));
    EXPECT_EQ(facility.toolTip, QStringLiteral("Tarvo"));
}
