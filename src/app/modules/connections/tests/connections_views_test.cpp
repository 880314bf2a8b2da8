// The connections tab in the real window, offscreen, over a real ConnectionsController on the
// scripted core and the manual clock: its controls are found by name and pressed.

#include "accessibility_tree.h"
#include "app/core/app_logger.h"
#include "app/modules/connections/controllers/connections_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/shell_ui.h"
#include "app/widgets/notification_service.h"
#include "fake_connections_backend.h"
#include "manual_clock.h"
#include "quick_support.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// Keeps the order given, and QStringList equality compares length and order too, so a check
// against ids({ "a" }) also fails when a second id was closed or "a" was closed twice.
QStringList ids(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names) {
        list.append(QString::fromUtf8(name));
    }
    return list;
}

// Each test starts on the opened connections tab with an empty list and one refresh already
// counted. Tests feed connections in through backend.push, act on the window's items, then read
// the outcome from the screen and from what the backend recorded. A failed ASSERT in SetUp keeps
// the test body from running, so bodies use window without checking it again.
class ConnectionsViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before the window loads, so the factory is in place when the tab first asks
        // for its controller. The lambda runs on that first request and keeps the pointer; until
        // then controller stays null.
        ui.controllers().lazyPut<ConnectionsController>([this]() -> ConnectionsController * {
            controller = new ConnectionsController(
                ConnectionsController::Services { backend, ui.notifications(), logger, clock });
            return controller;
        });
        window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(ui.router().replaceAll(Router::kHome));
        ASSERT_TRUE(quick::settled(*window));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("homeTab1")); }));
        quick::click(*window, item("homeTab1"));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionsTab")); }));
        ASSERT_NE(controller, nullptr);
        // The first refresh has to be over before a test pushes events, or its result could
        // overlap them. It also fixes the starting count at 1, on which the pull-down test builds.
        ASSERT_TRUE(quick::waitUntil([this] { return backend.refreshes == 1 && !controller->loading(); }));
    }

    // Searches the window anew at each call, so a waitUntil lambda finds items created after the
    // wait began, and a card name gives whichever connection holds that position now.
    QQuickItem *item(const char *name) { return quick::find(*window, QString::fromUtf8(name)); }

    // Moves the clock in 1 s steps, letting queued work and the window run after each.
    void run(std::chrono::milliseconds duration)
    {
        // run(5s) advances at 0, 1, 2, 3 and 4 s passed, five steps in all. A part of a second
        // counts as a whole step: 1500 ms moves the clock 2 s, and zero moves it not at all.
        for (std::chrono::milliseconds passed { 0 }; passed < duration; passed += 1s) {
            clock.advance(1s);
            QCoreApplication::processEvents();
        }
        // Real time, not the manual clock: the window's own event loop needs a moment to show what
        // the steps changed.
        QTest::qWait(20);
    }

    // Declaration order matters: logger is built from clock, and ui from both. Members are
    // destroyed in reverse, so ui goes first, while the backend, logger and clock handed to the
    // controller still exist.
    ManualClock clock;
    AppLogger logger { clock };
    FakeConnectionsBackend backend;
    ShellUi ui { logger, clock };
    QQuickWindow *window = nullptr;
    ConnectionsController *controller = nullptr;
};

TEST_F(ConnectionsViews, TheBodyFollowsTheCoreAndTheCount)
{
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionsEmptyText")); }));
    EXPECT_EQ(quick::textOf(item("connectionsEmptyText")), QStringLiteral("当前没有活跃连接"));
    EXPECT_FALSE(quick::shown(item("closeAllConnectionsButton")));

    backend.push(requestEvent(connectionJson("a", "one.invalid")));
    backend.push(requestEvent(connectionJson("b", "two.invalid")));
    // Newest first; the list lays out new cards at its next frame.
    ASSERT_TRUE(quick::waitUntil([this] {
        // Waits for the host text and not just for a card, since card 0 may already be shown with
        // one.invalid before the second push takes its place.
        return quick::textOf(quick::find(item("connectionCard0"), QStringLiteral("connectionHost")))
            == QStringLiteral("two.invalid");
    }));
    EXPECT_TRUE(quick::shown(item("connectionCard1")));
    EXPECT_FALSE(quick::shown(item("connectionsEmptyText")));
    EXPECT_EQ(quick::textOf(quick::find(item("connectionCard0"), QStringLiteral("connectionRow_目标地址"))),
        QStringLiteral("127.0.0.1:443"));

    // The core stops: its text replaces the list, and closing all is still offered.
    backend.running = false;
    // The manual clock moves only when told to, so these steps are what lets work timed on it
    // notice the stopped core.
    run(5s);
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionsEmptyText")); }));
    EXPECT_EQ(quick::textOf(item("connectionsEmptyText")), QStringLiteral("core未运行，无法获取连接信息"));
    EXPECT_FALSE(quick::shown(item("connectionCard0")));
    // No card is shown here, yet the button stays, unlike at the start of the test, where the core
    // runs with no connections and the button is hidden.
    EXPECT_TRUE(quick::shown(item("closeAllConnectionsButton")));
}

TEST_F(ConnectionsViews, TheCloseDialogClosesTheConnectionAndTellsSo)
{
    // "a" is pushed first and so ends up on card 1, below "b". Closing card 1 must therefore name
    // one.invalid and send the id "a"; a mix-up of position and id would show.
    backend.push(requestEvent(connectionJson("a", "one.invalid")));
    backend.push(requestEvent(connectionJson("b", "two.invalid")));
    ASSERT_TRUE(quick::waitUntil(
        [this] { return quick::shown(item("connectionCard0")) && quick::shown(item("connectionCard1")); }));
    ASSERT_TRUE(quick::settled(*window));

    // Cancel leaves it.
    quick::click(*window, quick::find(item("connectionCard1"), QStringLiteral("closeConnectionButton")));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("closeConnectionDialogCancel")); }));
    EXPECT_EQ(
        quick::textOf(item("closeConnectionDialogMessage")), QStringLiteral("确定要关闭与 one.invalid 的连接吗？"));
    quick::click(*window, item("closeConnectionDialogCancel"));
    // The dialog must be gone before the next click, which it could otherwise take, and before
    // checking that cancelling closed nothing.
    ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("closeConnectionDialogCancel")); }));
    EXPECT_TRUE(backend.closed.isEmpty());

    quick::click(*window, quick::find(item("connectionCard1"), QStringLiteral("closeConnectionButton")));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("closeConnectionDialogConfirm")); }));
    quick::click(*window, item("closeConnectionDialogConfirm"));
    ASSERT_TRUE(quick::waitUntil([this] { return !backend.closed.isEmpty(); }));
    EXPECT_EQ(backend.closed, ids({ "a" }));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("notificationTitle")); }));
    EXPECT_EQ(quick::textOf(item("notificationTitle")), QStringLiteral("成功"));
    EXPECT_EQ(quick::textOf(item("notificationMessage")), QStringLiteral("已关闭连接"));
    // Card positions are renumbered once "a" is gone: "b" stays at 0 and no card 1 remains.
    ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("connectionCard1")); }));
    EXPECT_EQ(quick::textOf(quick::find(item("connectionCard0"), QStringLiteral("connectionHost"))),
        QStringLiteral("two.invalid"));

    // Closing all, through its own dialog, once the first one has faded out.
    ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("closeConnectionDialogConfirm")); }));
    quick::click(*window, item("closeAllConnectionsButton"));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("closeAllConnectionsDialogConfirm")); }));
    EXPECT_EQ(quick::textOf(item("closeAllConnectionsDialogMessage")), QStringLiteral("确定要关闭所有活跃连接吗？"));
    quick::click(*window, item("closeAllConnectionsDialogConfirm"));
    ASSERT_TRUE(quick::waitUntil([this] { return backend.closeAllCalls == 1; }));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionsEmptyText")); }));
    EXPECT_FALSE(quick::shown(item("closeAllConnectionsButton")));
}
// Typing narrows the list at once and says how many of how many show; "关闭所有连接" then asks
// whether the shown ones or all.
TEST_F(ConnectionsViews, TheSearchNarrowsTheListAndCloseAllAsksWhichToClose)
{
    // Newest first puts "c" on card 0, "b" on card 1 and "a" on card 2.
    for (const auto &[id, host] :
        { std::pair { "a", "one.invalid" }, std::pair { "b", "two.invalid" }, std::pair { "c", "three.invalid" } }) {
        backend.push(requestEvent(connectionJson(id, host)));
    }
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionCard2")); }));
    EXPECT_EQ(quick::textOf(item("connectionsShownCount")), QStringLiteral("3 / 3"));

    // The click gives the field the keyboard focus, without which the keys would go elsewhere.
    // Text adds up over calls: "O" and then "ne" search for "One".
    const auto type = [this](const char *keys) {
        quick::click(*window, item("connectionsSearch"));
        for (const char *key = keys; *key != '\0'; ++key) {
            QTest::keyClick(window, *key);
        }
    };
    type("O");
    // The capital "O" matches one.invalid and two.invalid but not three.invalid, so case is
    // ignored and the two matches move up to cards 0 and 1.
    ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("connectionCard2")); }));
    EXPECT_EQ(quick::textOf(item("connectionsShownCount")), QStringLiteral("2 / 3"));
    type("ne");
    ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("connectionCard1")); }));
    EXPECT_EQ(quick::textOf(quick::find(item("connectionCard0"), QStringLiteral("connectionHost"))),
        QStringLiteral("one.invalid"));
    EXPECT_EQ(quick::textOf(item("connectionsShownCount")), QStringLiteral("1 / 3"));

    quick::click(*window, item("closeAllConnectionsButton"));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("closeAllConnectionsDialogAlternative")); }));
    EXPECT_EQ(quick::textOf(item("closeAllConnectionsDialogMessage")),
        QStringLiteral("要关闭搜索显示的 1 个连接，还是全部 3 个活跃连接？"));
    ASSERT_TRUE(quick::settled(*window));
    quick::click(*window, item("closeAllConnectionsDialogConfirm"));
    ASSERT_TRUE(quick::waitUntil([this] { return !backend.closed.isEmpty(); }));
    // With a search active, confirming closes the shown connections by id: "a" is sent alone and
    // the close-all call stays unused.
    EXPECT_EQ(backend.closed, ids({ "a" }));
    EXPECT_EQ(backend.closeAllCalls, 0);
    // The search still reads "One" while "b" and "c" remain, so the list reports no match, not an
    // absence of connections.
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionsNoMatch")); }));
    EXPECT_EQ(quick::textOf(item("connectionsShownCount")), QStringLiteral("0 / 2"));

    // Escape clears the search; with nothing hidden the question is the plain one.
    item("connectionsSearch")->forceActiveFocus();
    // Keys go to the focused item, hence the focus set just before; the dialog had it last.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionCard1")); }));
    ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("closeAllConnectionsDialogConfirm")); }));
    quick::click(*window, item("closeAllConnectionsButton"));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("closeAllConnectionsDialogConfirm")); }));
    EXPECT_FALSE(quick::shown(item("closeAllConnectionsDialogAlternative")));
    EXPECT_EQ(quick::textOf(item("closeAllConnectionsDialogMessage")), QStringLiteral("确定要关闭所有活跃连接吗？"));
}

// Pulling the list down past its top and letting go asks the core again.
TEST_F(ConnectionsViews, PullingTheListDownRefreshesIt)
{
    backend.push(requestEvent(connectionJson("a", "one.invalid")));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("connectionCard0")); }));
    ASSERT_TRUE(quick::settled(*window));
    QQuickItem *list = item("connectionsList");
    // Mouse events take window coordinates, so the point in the list's middle, 40 px below its top
    // edge, is mapped to the scene.
    const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, top);
    // Twenty moves of 12 px, 10 ms apart, make a gradual drag of 240 px, ending at the point where
    // the button is released.
    for (int step = 1; step <= 20; ++step) {
        QTest::mouseMove(window, top + QPoint(0, step * 12), 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, top + QPoint(0, 240), 10);
    // SetUp accounts for the first refresh. The manual clock stands still in this test, so nothing
    // timed on it can add the second.
    EXPECT_TRUE(quick::waitUntil([this] { return backend.refreshes == 2; }));
}

// The list's controls are named and Tab stops on each with the mark; a card's close button opens
// its dialog from the keyboard, which starts on "确定": Escape leaves the connection, Enter
// closes it.
TEST_F(ConnectionsViews, EveryControlIsNamedAndTheCloseDialogAnswersEscapeAndEnter)
{
    backend.push(requestEvent(connectionJson("a", "one.invalid")));
    backend.push(requestEvent(connectionJson("b", "two.invalid")));
    ASSERT_TRUE(quick::waitUntil(
        [this] { return quick::shown(item("connectionCard0")) && quick::shown(item("connectionCard1")); }));
    ASSERT_TRUE(quick::settled(*window));
    // Key focus needs an active window; being exposed, as SetUp ensures, is not enough.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("closeConnectionButton")).name, QStringLiteral("关闭连接"));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("closeAllConnectionsButton")).name, QStringLiteral("关闭所有连接"));
    const a11y::TabWalk walk = a11y::tabAround(*window);
    a11y::expectEveryStopReachedAndMarked(walk);

    QQuickItem *closeOne = quick::find(item("connectionCard1"), QStringLiteral("closeConnectionButton"));
    // Escape has to come first: it leaves card 1 in place, so closeOne is still valid for the
    // Return round, which closes that connection.
    for (const Qt::Key key : { Qt::Key_Escape, Qt::Key_Return }) {
        ASSERT_TRUE(a11y::tabTo(*window, closeOne));
        QTest::keyClick(window, Qt::Key_Space);
        // The dialog's items join the window when it opens.
        QQuickItem *confirm = nullptr;
        // The lambda stores the item it finds, so confirm is set for the steps below once the wait
        // succeeds. Focus is asked for only after the item counts as shown.
        ASSERT_TRUE(quick::waitUntil([&] {
            confirm = item("closeConnectionDialogConfirm");
            return quick::shown(confirm) && confirm->hasActiveFocus();
        }));
        QQuickItem *popup = a11y::popupOf(confirm);
        EXPECT_EQ(a11y::listed(a11y::unnamed(*window, popup)), "");
        const a11y::TabWalk inDialog = a11y::tabAround(*window, popup);
        a11y::expectEveryStopReachedAndMarked(inDialog);
        // The walk through the dialog may end on another control, so focus returns to the confirm
        // button before the key is pressed.
        ASSERT_TRUE(a11y::tabTo(*window, confirm));
        QTest::keyClick(window, key);
        ASSERT_TRUE(quick::waitUntil([&] { return !quick::shown(item("closeConnectionDialogConfirm")); }));
        // Lets queued work run before the check; a close still waiting in the queue would
        // otherwise go unseen in the Escape round.
        QCoreApplication::processEvents();
        EXPECT_EQ(backend.closed, key == Qt::Key_Escape ? QStringList() : ids({ "a" }));
    }
}
} // namespace
