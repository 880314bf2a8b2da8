// The dashboard's screen in the real window, offscreen, over a real DashboardController on the
// fake back end and the manual clock: its controls are found by name and pressed.

#include "accessibility_tree.h"
#include "app/base/completion.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/modules/dashboard/controllers/security_trust_dialog.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/shell_ui.h"
#include "app/utils/security_helper.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "fake_dashboard_backend.h"
#include "fake_task_services.h"
#include "quick_support.h"
#include "recording_launcher.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace
{
// The authentication before a start waits until the test opens the gate: the power button
// stays in its starting state meanwhile.
class GatedAccount final : public AccountPort
{
public:
    // Empty by default, so authentication finishes at once. A test that wants to hold a start
    // fills it before pressing the power button.
    std::optional<Completion<bool>> gate;
    NodeModel node;

    // Reads the gate when the call starts, so a gate set afterwards holds only later calls. The
    // answer is the node alternative of the variant, so a start in these tests is not refused by
    // an error value here.
    QCoro::Task<std::variant<NodeModel, Json>> fetchAuthUser() override
    {
        if (gate) {
            // The wait is on a copy kept in the coroutine's own frame, because open() resets the
            // member while this coroutine may still be suspended. Awaiting the member itself would
            // leave it on a destroyed object. The scheme counts on copies of a completion sharing
            // one result.
            Completion<bool> waiting = *gate;
            (void)co_await waiting;
        }
        co_return std::variant<NodeModel, Json>(node);
    }
    // Completes first and resets second: the waiting coroutine is released through the shared
    // result, and fetches made later find no gate and pass straight through. With no gate set,
    // calling it does nothing.
    void open()
    {
        if (gate) {
            gate->complete(true);
            gate.reset();
        }
    }
};

// Builds the whole application shell for each test, with fakes behind the controller. The members'
// order matters: the shell takes the logger and the clock from the world, and the controller holds
// references to the fakes, so the shell is declared after them and is destroyed before them.
class DashboardViews : public ::testing::Test
{
protected:
    // Ends with the home screen showing and the initialisation over, which the tests take as
    // given. A failed ASSERT here makes GoogleTest skip the test's body, so the tests need not
    // check the window or the controller again.
    void SetUp() override
    {
        NodeModel node;
        node.id = 1;
        node.name = QStringLiteral("Tokyo");
        world.configManager.setNodeList({ node });
        account.node = node;
        // Registered before the window is loaded and the home route opened, because the factory
        // runs only when the controller is first asked for. It also leaves the raw pointer in the
        // fixture, which is how the tests reach the same controller as the screen.
        ui.controllers().lazyPut<DashboardController>([this]() -> DashboardController * {
            auto *created
                = new DashboardController(DashboardServices { backend, world.configManager, world.preferences, tasks,
                    TaskServices { world.core, world.channel, systemProxy, account, world.configManager, world.clock,
                        world.logger },
                    ui.dialogs(), ui.notifications(), ui.router(), world.logger, world.clock, links });
            // One dialog serves both sides: the controller adopts it and the fake back end gets
            // its address. A test can therefore count showings in the back end and ask
            // controller->trustDialog() whether it is open.
            auto *dialog = new SecurityTrustDialog(
                { QStringLiteral("/opt/kelmar"), QStringLiteral("/opt/kelmar/data") }, ui.notifications());
            created->adopt(nullptr, nullptr, dialog);
            backend.trustDialog = dialog;
            controller = created;
            return created;
        });
        window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
        ASSERT_NE(window, nullptr);
        // Tall enough that the whole running section is on screen without scrolling.
        window->resize(window->width(), 1400);
        window->show();
        // Clicks and frame signals need a window that is really exposed, so nothing is looked up
        // or pressed before this.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(ui.router().replaceAll(Router::kHome));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dashboardTab")); }));
        ASSERT_TRUE(quick::settled(*window));
        // Still null if opening the home route never ran the factory above.
        ASSERT_NE(controller, nullptr);
        // The initialisation starts after the first frame and ends on the clock.
        run(1s);
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("powerButton")); }));
    }

    // The back end outlives the shell, since members are destroyed in reverse order of
    // declaration. Dropping its plain pointer first means it holds no address of the dialog while
    // the shell goes down.
    void TearDown() override { backend.trustDialog = nullptr; }

    // Searches afresh on each call and gives null when no such item exists. Sections and tabs are
    // created and destroyed during the tests, so ask again after such a change rather than keep
    // the pointer.
    QQuickItem *item(const char *name) { return quick::find(*window, QString::fromUtf8(name)); }
    // Goes through the window as a real click, so an item covered by another does not get it. The
    // ASSERT leaves only this helper: after a failure the calling test goes on to its next line.
    void press(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_TRUE(quick::shown(target)) << name;
        quick::click(*window, target);
        QCoreApplication::processEvents();
    }

    // Moves the clock in 100 ms steps, letting queued work and the window run after each.
    void run(std::chrono::milliseconds duration)
    {
        // The span is rounded up to whole steps: 250ms runs at 0, 100 and 200 and so moves the
        // clock by 300 ms. Small steps let a coroutine woken by one timer set its next timer
        // before the clock passes that one too; a single big advance could leave such chains
        // unfinished.
        for (std::chrono::milliseconds passed { 0 }; passed < duration; passed += 100ms) {
            QCoreApplication::processEvents();
            world.clock.advance(100ms);
            QCoreApplication::processEvents();
        }
        // Animations and rendering follow real time, not the manual clock, so the window gets a
        // short real wait as well.
        QTest::qWait(20);
    }

    // Reads the button's property, not the drawn text, and needs the button to exist: there is no
    // null check.
    [[nodiscard]] QString powerLabel() { return item("powerButton")->property("label").toString(); }

    // Presses the real button and allows ten seconds of clock time for the start. The account's
    // gate must be empty, otherwise the start stays at the authentication. On failure the
    // controller's activity log is printed, which shows how far it got.
    void startRunning()
    {
        press("powerButtonArea");
        run(10s);
        ASSERT_TRUE(controller->isRunning()) << controller->activityLog().join(QLatin1Char('\n')).toStdString();
    }

    FakeTaskWorld world;
    RecordingSystemProxy systemProxy;
    GatedAccount account;
    ServiceTaskManager tasks { world.logger, world.clock };
    FakeDashboardBackend backend;
    RecordingLauncher links;
    ShellUi ui { world.logger, world.clock };
    QQuickWindow *window = nullptr;
    // Not owned here; set by the factory in SetUp.
    DashboardController *controller = nullptr;
};

// A control of the dashboard module alone, built from `source` in the loaded window.
QQuickItem *makeControl(ShellUi &ui, QQuickWindow &window, const QByteArray &source)
{
    QQmlComponent component(&ui.engine());
    // The imports are put in front, so a caller passes only the object itself. The empty URL means
    // the source has no file of its own to resolve relative paths against.
    component.setData("import QtQuick\nimport Kelmar.Dashboard\n" + source, QUrl());
    auto *made = qobject_cast<QQuickItem *>(component.create());
    // Null covers two cases: the source did not compile, or its root is not an item. The
    // component's error text tells about the first.
    if (!made) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    // This sets only the visual parent, which does not delete the item. The caller owns it and the
    // tests hold it in a unique_ptr, so it goes before the window does.
    made->setParentItem(window.contentItem());
    // Lifts the control above the dashboard, which fills the same window; otherwise the screen
    // beneath could cover it and take the clicks.
    made->setZ(1000);
    return made;
}

TEST_F(DashboardViews, TheScreenStartsTheInitialisationOnceWhateverFramesFollow)
{
    EXPECT_TRUE(controller->firstFrameSeen());
    for (int frame = 0; frame < 3; ++frame) {
        // The spy exists before the update is asked for, so the swap cannot slip by between the
        // two. The update is needed because an idle window draws no new frames.
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(swapped.wait(1000));
    }
    run(1s);
    const QStringList log = controller->activityLog();
    // The whole log is counted, including what SetUp caused, so the one expected line is the one
    // from the first frame. Matching the end of the line ignores whatever precedes the message.
    const auto started = std::count_if(log.begin(), log.end(),
        [](const QString &line) { return line.endsWith(QStringLiteral("Dashboard页面初始化，触发状态同步")); });
    EXPECT_EQ(started, 1);
    const auto finished = std::count_if(
        log.begin(), log.end(), [](const QString &line) { return line.endsWith(QStringLiteral("应用初始化完成")); });
    EXPECT_EQ(finished, 1);
}

TEST_F(DashboardViews, ThePowerButtonTable)
{
    // The control carries its own press counter, so the test sees whether a click was let through
    // without any controller behind it.
    std::unique_ptr<QQuickItem> button(makeControl(ui, *window,
        "PowerButton { x: 10; y: 10; property int presses: 0; onClicked: presses++; "
        "objectName: \"tablePowerButton\" }"));
    ASSERT_NE(button, nullptr);
    struct Case {
        bool running;
        bool stopping;
        bool starting;
        const char *label;
        const char *colour;
        bool spinner;
        bool takesPresses;
    };
    // Stopping and starting each win over running: with running and stopping both true the label
    // is the stopping one. Only the two rows without a spinner take presses.
    const Case cases[] = {
        { false, false, false, "点击加速", "#5e90e0", false, true },
        { true, false, false, "点击停止", "#e17055", false, true },
        { false, true, false, "正在停止...", "#ff9f43", true, false },
        { true, true, false, "正在停止...", "#ff9f43", true, false },
        { false, false, true, "正在验证...", "#3498db", true, false },
        { true, false, true, "正在验证...", "#3498db", true, false },
    };
    for (const Case &c : cases) {
        const std::string row = std::string(c.label) + (c.running ? " running" : "") + (c.stopping ? " stopping" : "")
            + (c.starting ? " starting" : "");
        button->setProperty("running", c.running);
        button->setProperty("stopping", c.stopping);
        button->setProperty("starting", c.starting);
        // Back to zero for each row, so the count after the click is 0 or 1 whatever earlier rows
        // did.
        button->setProperty("presses", 0);
        QTest::qWait(10);
        EXPECT_EQ(button->property("label").toString(), QString::fromUtf8(c.label)) << row;
        QQuickItem *circle = quick::find(button.get(), QStringLiteral("powerCircle"));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->property("color").value<QColor>().name(), QString::fromLatin1(c.colour)) << row;
        EXPECT_EQ(quick::shown(quick::find(button.get(), QStringLiteral("powerSpinner"))), c.spinner) << row;
        EXPECT_EQ(quick::textOf(quick::find(button.get(), QStringLiteral("powerLabel"))), QString::fromUtf8(c.label));
        if (c.spinner) {
            QQuickItem *label = quick::find(button.get(), QStringLiteral("powerLabel"));
            QQuickItem *spinner = quick::find(button.get(), QStringLiteral("powerSpinner"));
            // Distance from the label's bottom to the spinner's top: a label at y 40 with height
            // 20 and a spinner at y 66 give 6. It is polled, since the layout places the items
            // some time after the properties change.
            const auto gap = [&] { return spinner->y() - (label->y() + label->height()); };
            EXPECT_TRUE(quick::waitUntil([&] { return gap() == 6.0; })) << row << ": " << gap();
            EXPECT_EQ(spinner->size(), QSizeF(20, 20)) << row;
        }
        quick::click(*window, button.get());
        EXPECT_EQ(button->property("presses").toInt(), c.takesPresses ? 1 : 0) << row;
    }
}

TEST_F(DashboardViews, TheStatusWidgetTable)
{
    std::unique_ptr<QQuickItem> widget(makeControl(ui, *window, "ServiceStatusWidget { x: 10; y: 10 }"));
    ASSERT_NE(widget, nullptr);
    struct Case {
        const char *colourText;
        const char *drawn;
        const char *icon;
    };
    // The icon follows the colour text: green gives the check, yellow the clock, both reds the
    // error, grey the information icon. Text without the leading # or with non-hex digits falls
    // back to #9e9e9e and the information icon. The drawn column is in lower case because
    // QColor::name() writes it so.
    const Case cases[] = {
        { "#6BCF7F", "#6bcf7f", "check" },
        { "#FFD93D", "#ffd93d", "clock" },
        { "#FF6B6B", "#ff6b6b", "error" },
        { "#FF4757", "#ff4757", "error" },
        { "#6B7280", "#6b7280", "info" },
        { "6BCF7F", "#9e9e9e", "info" },
        { "#nothex", "#9e9e9e", "info" },
    };
    for (const Case &c : cases) {
        widget->setProperty("statusText", QStringLiteral("状态"));
        widget->setProperty("statusColor", QString::fromLatin1(c.colourText));
        // Kept empty through the table, so that the check after the loop finds the detail line
        // hidden.
        widget->setProperty("detailText", QString());
        QTest::qWait(10);
        EXPECT_EQ(widget->property("parsedColor").value<QColor>().name(), QString::fromLatin1(c.drawn)) << c.colourText;
        EXPECT_EQ(widget->property("iconName").toString(), QString::fromLatin1(c.icon)) << c.colourText;
        QQuickItem *text = quick::find(widget.get(), QStringLiteral("statusText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("color").value<QColor>().name(), QString::fromLatin1(c.drawn)) << c.colourText;
        EXPECT_EQ(quick::find(widget.get(), QStringLiteral("statusIcon"))->property("color").value<QColor>().name(),
            QString::fromLatin1(c.drawn))
            << c.colourText;
    }
    // The detail line is there only with a detail text.
    EXPECT_FALSE(quick::shown(quick::find(widget.get(), QStringLiteral("statusDetail"))));
    widget->setProperty("detailText", QStringLiteral(" MIXED:10090"));
    QTest::qWait(10);
    EXPECT_TRUE(quick::shown(quick::find(widget.get(), QStringLiteral("statusDetail"))));
}

TEST_F(DashboardViews, AnEmptyStatusReadsCheckingInGreyWithTheInformationIcon)
{
    QQuickItem *status = item("serviceStatus");
    ASSERT_TRUE(quick::shown(status));
    startRunning();
    // Time for the monitor to report its first status line after the start.
    run(3s);
    EXPECT_EQ(status->property("statusText").toString(), QStringLiteral("运行中 - 端口: MIXED(10090)"));
    EXPECT_EQ(status->property("iconName").toString(), QStringLiteral("check"));

    // A stop clears the monitor's line.
    controller->stopProxy();
    run(5s);
    ASSERT_TRUE(controller->serviceStatusText().isEmpty());
    // The controller's text is empty at this point, so the wording, the grey and the icon are the
    // screen's own substitutes for an empty status.
    EXPECT_EQ(status->property("statusText").toString(), QStringLiteral("检查服务状态中..."));
    EXPECT_EQ(status->property("statusColor").toString(), QStringLiteral("#6B7280"));
    EXPECT_EQ(status->property("iconName").toString(), QStringLiteral("info"));
    EXPECT_EQ(quick::textOf(quick::find(status, QStringLiteral("statusText"))), QStringLiteral("检查服务状态中..."));
}

TEST_F(DashboardViews, ThePowerButtonStartsIgnoresPressesWhileBusyAndStops)
{
    EXPECT_EQ(powerLabel(), QStringLiteral("点击加速"));
    // Set before the press, so that the start halts in authentication and the starting state can
    // be looked at for as long as needed.
    account.gate = Completion<bool>();
    press("powerButtonArea");
    ASSERT_TRUE(quick::waitUntil([this] { return controller->isStarting(); }));
    EXPECT_EQ(powerLabel(), QStringLiteral("正在验证..."));
    EXPECT_EQ(quick::textOf(item("statusMessage")), QStringLiteral("正在启动代理..."));
    press("powerButtonArea");
    run(500ms);
    // The first press has already made its one check; a second start would have raised the count
    // to 2.
    EXPECT_EQ(backend.accessChecks, 1) << "a press while starting starts nothing";

    account.open();
    run(5s);
    ASSERT_TRUE(controller->isRunning());
    EXPECT_EQ(powerLabel(), QStringLiteral("点击停止"));
    EXPECT_EQ(world.log.count(QStringLiteral("startClash")), 1);

    press("powerButtonArea");
    // Looks for the short phase in which the proxy no longer runs but the stop is not yet over.
    // Steps of 100 ms are used because a longer run could pass over it; the limit of 100 steps,
    // ten seconds of clock time, keeps a stuck stop from looping for ever.
    for (int step = 0; step < 100 && controller->isRunning(); ++step) {
        run(100ms);
    }
    ASSERT_FALSE(controller->isRunning());
    ASSERT_TRUE(controller->isStopping());
    EXPECT_EQ(powerLabel(), QStringLiteral("正在停止..."));
    // Taken before the press, so the comparison below shows that the press opened no dialog,
    // whatever was current already.
    const auto dialogsBefore = ui.dialogs().current();
    press("powerButtonArea");
    run(100ms);
    EXPECT_EQ(world.log.count(QStringLiteral("startClash")), 1) << "a press while stopping starts nothing";
    EXPECT_EQ(ui.dialogs().current(), dialogsBefore) << "not even the refusal dialog";

    run(3s);
    EXPECT_EQ(powerLabel(), QStringLiteral("点击加速"));
}

TEST_F(DashboardViews, TheNodeSelectorWithAndWithoutANode)
{
    QQuickItem *selector = item("nodeSelector");
    ASSERT_TRUE(quick::shown(selector));
    EXPECT_EQ(quick::textOf(item("nodeLabel")), DashboardController::kNoNodeText);
    EXPECT_FALSE(quick::shown(item("clearNodeButton")));
    // Without a node the label is drawn at 60% opacity, with one at full. The tolerance of 0.01
    // allows for the rounding of a stored colour channel.
    EXPECT_NEAR(item("nodeLabel")->property("color").value<QColor>().alphaF(), 0.6, 0.01);
    const QColor mutedIcon = item("nodeRouterIcon")->property("color").value<QColor>();

    NodeModel node;
    node.id = 1;
    node.name = QStringLiteral("Tokyo");
    ASSERT_TRUE(world.configManager.setSelectedNode(node));
    // Storing the node in the configuration does not by itself reach the label here; the
    // controller is told to read it again.
    controller->loadSelectedNode();
    ASSERT_TRUE(quick::waitUntil([this] { return quick::textOf(item("nodeLabel")) == QStringLiteral("Tokyo"); }));
    EXPECT_TRUE(quick::shown(item("clearNodeButton")));
    EXPECT_NEAR(item("nodeLabel")->property("color").value<QColor>().alphaF(), 1.0, 0.01);
    EXPECT_NE(item("nodeRouterIcon")->property("color").value<QColor>(), mutedIcon);

    press("clearNodeButton");
    ASSERT_TRUE(
        quick::waitUntil([this] { return quick::textOf(item("nodeLabel")) == DashboardController::kNoNodeText; }));
    EXPECT_FALSE(quick::shown(item("clearNodeButton")));
    // Clearing must reach the stored selection too, not just the label.
    EXPECT_FALSE(world.configManager.getSelectedNode().has_value());

    // The label opens the node list.
    press("nodeLabel");
    ASSERT_TRUE(quick::waitUntil([this] { return ui.router().currentRoute() == Router::kNodes; }));
}

TEST_F(DashboardViews, TheRunningSectionExistsOnlyWhileRunning)
{
    const char *runningOnly[] = { "proxyControlPanel", "trafficMonitor", "versionInfo" };
    for (const char *name : runningOnly) {
        // Null, not merely hidden: the section's items are not created until the proxy runs.
        EXPECT_EQ(item(name), nullptr) << name << " while stopped";
    }
    startRunning();
    for (const char *name : runningOnly) {
        EXPECT_TRUE(quick::waitUntil([&] { return quick::shown(item(name)); })) << name << " while running";
    }
    EXPECT_EQ(quick::textOf(item("versionInfo")), QStringLiteral("版本号: 2.2.3"));
    run(2s);
    EXPECT_EQ(quick::textOf(item("value_上传")), controller->uploadSpeed());
    EXPECT_EQ(quick::textOf(item("value_总下载")), controller->downloadTotal());

    // The controls call the controller: a mode press switches the core's mode.
    press("modeRadioGlobal");
    run(1s);
    // Compares the whole list, so it also fails if starting the proxy or the single press had
    // switched the mode any extra time.
    EXPECT_EQ(world.core.switchedModes, std::vector<QString> { QStringLiteral("global") });
    EXPECT_TRUE(item("modeRadioGlobal")->property("checked").toBool());
    EXPECT_FALSE(item("modeRadioRule")->property("checked").toBool());
    // A tap on an option's texts chooses it too.
    press("modeTextDirect");
    run(1s);
    EXPECT_EQ(world.core.switchedModes.back(), QStringLiteral("direct"));

    controller->stopProxy();
    run(5s);
    for (const char *name : runningOnly) {
        EXPECT_EQ(item(name), nullptr) << name << " after the stop";
    }
}

// The graph draws one point per traffic reading against the minute's round scale, the newest
// at the right edge; it keeps its minute while the tab is away and starts empty after a stop.
TEST_F(DashboardViews, TheSpeedGraphFollowsTheReadingsKeepsThemAcrossTabsAndClearsOnStop)
{
    startRunning();
    // A quiet run, one spike, quiet again: the readings the monitor takes once a second.
    const qint64 readings[][2] = { { 0, 0 }, { 0, 0 }, { 512, 4096 }, { 2 << 20, 300 << 10 }, { 0, 0 } };
    // The start already ran for ten seconds and left readings of its own; they would mix with the
    // ones below.
    controller->speedHistory()->clear();
    for (const auto &reading : readings) {
        // The fake's answer is changed before the clock moves, so the reading taken in that second
        // sees it. 2 << 20 is 2097152 bytes, exactly 2 MB, and 300 << 10 is 300 KB.
        backend.traffic = Json { { "up", reading[0] }, { "down", reading[1] } };
        run(1s);
    }
    QQuickItem *graph = item("speedGraph");
    ASSERT_TRUE(quick::shown(graph));
    SpeedHistory *history = controller->speedHistory();
    // A lower bound only, as the exact number of readings depends on how the monitor's ticks fall
    // against these seconds. The checks that follow therefore count from the end of the list.
    ASSERT_GE(history->uploads().size(), 5);
    EXPECT_EQ(history->uploads().mid(history->uploads().size() - 2), (QList<qreal> { 2 << 20, 0 }));
    EXPECT_EQ(quick::textOf(item("speedGraphScale")), QStringLiteral("2 MB/s"));

    // The drawn polyline: as many points as readings, the spike at the top, the last on the
    // right edge at the bottom.
    const auto points = [&](const char *line) { return graph->property(line).value<QVariantList>(); };
    const QVariantList upload = points("uploadPoints");
    ASSERT_EQ(upload.size(), history->uploads().size());
    // Second from the end, because one quiet reading follows the spike.
    const QPointF spike = upload.at(upload.size() - 2).toPointF();
    const QPointF last = upload.last().toPointF();
    // The peak of 2 MB equals the scale of 2 MB/s, so its point lies at the very top of the
    // drawing range. That range keeps 3 pixels free at both ends: a full reading is at y 3, a zero
    // at height minus 3.
    EXPECT_NEAR(spike.y(), 3, 0.5) << "the spike reaches the top line";
    EXPECT_NEAR(last.x(), graph->width(), 0.5);
    EXPECT_NEAR(last.y(), graph->height() - 3, 0.5);
    EXPECT_LT(spike.x(), last.x());
    const a11y::Node spoken = a11y::nodeOf(*window, QStringLiteral("speedGraph"));
    EXPECT_EQ(spoken.name, QStringLiteral("实时速度"));
    EXPECT_EQ(spoken.description, QStringLiteral("当前上传 0 B/s，下载 0 B/s；最近一分钟峰值 2.0 MB/s"));

    // Away on the settings tab and back: the same minute, and the monitor went on adding to it.
    const qsizetype before = history->uploads().size();
    press("homeTab2");
    run(2s);
    press("homeTab0");
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("speedGraph")); }));
    // The tab's screen was built anew over the same controller.
    graph = item("speedGraph");
    EXPECT_GE(history->uploads().size(), before);
    // The spike and the zero after it keep their old positions. This holds while fewer than 60
    // readings are stored; beyond that the oldest would drop out and shift the rest.
    EXPECT_EQ(history->uploads().mid(before - 2, 2), (QList<qreal> { 2 << 20, 0 }));
    EXPECT_EQ(points("uploadPoints").size(), history->uploads().size());

    controller->stopProxy();
    run(5s);
    EXPECT_TRUE(history->uploads().isEmpty()) << "the next start begins a new minute";
}

// The column keeps 8 above its first card and, inside the scroll range, 8 below its last item.
TEST_F(DashboardViews, TheColumnKeepsItsVerticalMarginAtBothEnds)
{
    QQuickItem *scroll = item("dashboardContent");
    ASSERT_TRUE(quick::shown(scroll));
    EXPECT_DOUBLE_EQ(item("accountCard")->mapToItem(scroll, QPointF()).y(), 8.0);

    startRunning();
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("versionInfo")); }));
    // The scroll view's content item is the flickable, and the flickable has a content item of its
    // own in which the cards lie. Both are reached as properties by name, hence the null check.
    auto *flickable = scroll->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(flickable, nullptr);
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    QQuickItem *last = item("versionInfo");
    const auto below = [&] {
        // Measured in the content's coordinates, so the scroll position does not matter. A content
        // height of 1000 with the last item's bottom at 992 gives 8.
        return flickable->property("contentHeight").toReal() - last->mapToItem(content, QPointF(0, last->height())).y();
    };
    EXPECT_TRUE(quick::waitUntil([&] { return below() == 8.0; })) << below();
}

TEST_F(DashboardViews, TheTrustDialogListsDetectionsOnlyWhenThereAreSome)
{
    struct Case {
        QStringList detected;
        const char *button;
        bool starts;
    };
    // Both rows deny access. Skipping starts the proxy regardless, while retrying meets the same
    // denial and must leave it stopped.
    const Case cases[] = {
        { {}, "trustSkipButton", true },
        { { QStringLiteral("360安全软件"), QStringLiteral("腾讯电脑管家") }, "trustRetryButton", false },
    };
    for (const Case &c : cases) {
        backend.detected = c.detected;
        backend.accessible = { false, false };
        // The back end lives through both rows, so its count is reset to make each row expect
        // exactly one showing.
        backend.trustShown = 0;
        controller->startProxy();
        run(500ms);
        ASSERT_EQ(backend.trustShown, 1) << controller->activityLog().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(controller->trustDialog()->isShowing());
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("trustSkipButton")); }));
        // The dialog sits in the window's overlay.
        QQuickItem *title = item("detectedTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(quick::shown(title), !c.detected.isEmpty());
        int chips = 0;
        // A std::function, since a lambda held in auto could not call itself by name. It walks the
        // visual tree from the window's content item and counts only chips that are shown, so
        // leftovers from an earlier row do not count.
        std::function<void(QQuickItem *)> count = [&](QQuickItem *at) {
            chips += at->objectName() == QStringLiteral("detectedChip") && quick::shown(at) ? 1 : 0;
            for (QQuickItem *child : at->childItems()) {
                count(child);
            }
        };
        count(window->contentItem());
        EXPECT_EQ(chips, c.detected.size());
        // Real time for the dialog's opening transition before its button is pressed.
        QTest::qWait(400);
        press(c.button);
        run(10s);
        EXPECT_EQ(backend.trustShown, 1);
        EXPECT_EQ(controller->isRunning(), c.starts) << c.button;
        ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("trustSkipButton")); }));
        if (controller->isRunning()) {
            controller->stopProxy();
            // Waits for both flags, because the proxy stops running before the stop is over and
            // the next row needs an idle controller. At most 200 steps, 20 seconds of clock time.
            for (int step = 0; step < 200 && (controller->isRunning() || controller->isStopping()); ++step) {
                run(100ms);
            }
        }
        // A refused start ends in its error dialog; closing it lets the next case start.
        const int id = ui.dialogs().current().id;
        // An id above zero stands for an open dialog; after a successful start there may be none
        // to close.
        if (id > 0) {
            ui.dialogs().closed(id);
            run(1s);
        }
        // The dialog's closing transition takes presses until it ends.
        QTest::qWait(500);
    }
}

// Stopped and running, every control is named (the icon-only ones as the table says), the power
// button and the status line say what state the proxy is in, and Tab stops on each control with
// the focus mark showing. The keyboard alone starts the proxy and works the running section.
TEST_F(DashboardViews, EveryControlIsNamedAndTheKeyboardReachesAndPressesEach)
{
    NodeModel node;
    node.id = 1;
    node.name = QStringLiteral("Tokyo");
    ASSERT_TRUE(world.configManager.setSelectedNode(node));
    controller->loadSelectedNode();
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("clearNodeButton")); }));
    // Key events and focus need the active window, and being exposed is not enough for that.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    const auto checkNames = [&](std::initializer_list<a11y::ExpectedName> table) {
        EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
        a11y::expectNames(*window, table);
        // Compared with the controller's current text rather than a fixed one, because this lambda
        // is used both stopped and running.
        EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("serviceStatus")).name, controller->serviceStatusText());
        const a11y::TabWalk walk = a11y::tabAround(*window);
        a11y::expectEveryStopReachedAndMarked(walk);
    };
    // The power button's name is the action a press would take, and its description is the current
    // state: "点击加速" goes with "代理已停止". After the start both change.
    checkNames({ { "refreshUserButton", "刷新用户信息" }, { "clearNodeButton", "清除选中节点" },
        { "nodeForwardButton", "选择节点" }, { "refreshButton", "刷新" }, { "minimiseButton", "最小化" },
        { "closeButton", "关闭" }, { "shortcut_support", "在线客服" }, { "powerButton", "点击加速" } });
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("powerButton")).description, QStringLiteral("代理已停止"));

    // Space on the power button starts the proxy.
    ASSERT_TRUE(a11y::tabTo(*window, item("powerButton")));
    QTest::keyClick(window, Qt::Key_Space);
    run(10s);
    ASSERT_TRUE(controller->isRunning()) << controller->activityLog().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("systemProxySwitch")); }));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("powerButton")).description, QStringLiteral("代理运行中"));
    checkNames({ { "powerButton", "点击停止" }, { "resetTrafficButton", "重置流量统计" },
        { "systemProxySwitch", "系统代理" }, { "tunSwitch", "TUN模式" }, { "modeRadioGlobal", "全局模式" } });

    // Space on a radio button chooses its mode; on a switch it asks for the other state.
    ASSERT_TRUE(a11y::tabTo(*window, item("modeRadioGlobal")));
    QTest::keyClick(window, Qt::Key_Space);
    run(1s);
    EXPECT_EQ(world.core.switchedModes, std::vector<QString> { QStringLiteral("global") });
    // Remembered rather than assumed, so the check holds whether the switch begins on or off.
    const bool proxyWas = controller->systemProxyEnabled();
    ASSERT_TRUE(a11y::tabTo(*window, item("systemProxySwitch")));
    QTest::keyClick(window, Qt::Key_Space);
    run(2s);
    EXPECT_NE(controller->systemProxyEnabled(), proxyWas);
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("systemProxySwitch")).description,
        controller->systemProxyEnabled() ? QStringLiteral("已启用") : QStringLiteral("已禁用"));
}

// The trust dialog cannot be dismissed: Escape leaves it; the keyboard starts on "重试", and
// Tab goes round its controls only.
TEST_F(DashboardViews, TheTrustDialogKeepsTheKeyboardAndEnterRetries)
{
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    backend.detected = { QStringLiteral("360安全软件") };
    backend.accessible = { false, false };
    controller->startProxy();
    run(500ms);
    ASSERT_TRUE(controller->trustDialog()->isShowing());
    QQuickItem *retry = item("trustRetryButton");
    // Waits for the focus as well as for the button, since the focus may arrive after the item is
    // first shown.
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(retry) && retry->hasActiveFocus(); }));
    QQuickItem *popup = a11y::popupOf(retry);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(a11y::listed(a11y::unnamed(*window, popup)), "");
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("copyDirectoryButton")).name, QStringLiteral("复制路径"));
    // Limited to the popup, so a stop outside the dialog is not part of the expected round.
    const a11y::TabWalk walk = a11y::tabAround(*window, popup);
    a11y::expectEveryStopReachedAndMarked(walk);
    EXPECT_TRUE(a11y::within(window->activeFocusItem(), popup));

    QTest::keyClick(window, Qt::Key_Escape);
    // Long enough for a closing to take effect, so the dialog is not found open merely because the
    // check came too early.
    QTest::qWait(200);
    EXPECT_TRUE(controller->trustDialog()->isShowing()) << "Escape does not dismiss it";

    // A baseline, because starting the proxy above has already made checks of its own.
    const int checksBefore = backend.accessChecks;
    // The walk may have left the focus on another control, so it is brought back to the retry
    // button before Enter.
    ASSERT_TRUE(a11y::tabTo(*window, retry));
    QTest::keyClick(window, Qt::Key_Return);
    run(10s);
    EXPECT_FALSE(controller->trustDialog()->isShowing());
    EXPECT_GT(backend.accessChecks, checksBefore) << "重试 checks again";
    const int id = ui.dialogs().current().id;
    // Access is still denied, so the retried start may end in an error dialog; it is closed and
    // given time to finish before the fixture goes down.
    if (id > 0) {
        ui.dialogs().closed(id);
        run(1s);
    }
}
} // namespace
