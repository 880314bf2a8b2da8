/*
 * Drives the shell's real window with synthetic clicks and keys and checks what a user would see:
 * routes, tabs, dialogs, notifications, closing, colours and accessibility names. The fixture
 * loads the QML bundle into a fresh window for each test. Tests that need the home frame pass
 * through the welcome screen first, while the dialog tests open their dialog straight over the
 * loaded window. Screen changes and dialogs take time to appear and close, so a test polls for the
 * visible result before its next step. A dialog call returns a task at once; the test presses a
 * button or key, waits for the dialog to go, then reads the task's Choice.
 */
#include "accessibility_tree.h"
#include "app/core/app_logger.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/app_window_listener.h"
#include "app/shell/shell_ui.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "manual_clock.h"
#include "quick_support.h"
#include "run_coro.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using Choice = AppDialogs::Choice;

namespace
{
// GoogleTest builds a new fixture object for each test, so the clock, router, dialogs and window
// start afresh and no test depends on the route or tab another one left.
class ShellViews : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use window
    // without checking it for null. Waiting for exposure matters because synthetic mouse and key
    // events need a window that is really on screen.
    void SetUp() override
    {
        window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Looks the item up anew at each call instead of keeping a pointer, because changing route or
    // tab replaces parts of the tree. A name that is not in the tree gives null, which some tests
    // use to prove that a view was not built.
    QQuickItem *item(const char *name) { return quick::find(*window, QString::fromLatin1(name)); }
    // The fatal assertion returns from this helper only, not from the calling test. A missing
    // button is therefore reported by its name here, and the caller runs on to its next check.
    void press(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name;
        quick::click(*window, target);
    }
    // Both replaceAll calls clear the stack, so home ends up as the sole route. The home screen is
    // requested only after the welcome screen has been seen and has settled, and the second
    // settling keeps later clicks from landing on items that are still moving. As in press, a
    // failed assertion leaves only this helper.
    void goHome()
    {
        // Without the back end the welcome screen only shows its spinner; its checks, which
        // lead on by themselves, are tested with their services.
        ASSERT_TRUE(ui.router().replaceAll(Router::kWelcome));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("welcomeSpinner")); }));
        EXPECT_EQ(quick::textOf(item("welcomeStatus")), QStringLiteral("正在准备资源..."));
        ASSERT_TRUE(quick::settled(*window));
        ASSERT_TRUE(ui.router().replaceAll(Router::kHome));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("homeTitle")); }));
        ASSERT_TRUE(quick::settled(*window));
    }

    // Declaration order matters: the logger is built on the clock, and the shell on both. Members
    // are destroyed in reverse, so the shell goes while its logger and clock still exist. Tests
    // move this clock by hand, so timeouts tied to it need no real waiting.
    ManualClock clock;
    AppLogger logger { clock };
    ShellUi ui { logger, clock };
    // Set from what ui.load returns and not deleted by the fixture.
    QQuickWindow *window = nullptr;
};

TEST_F(ShellViews, TheWelcomeScreenLeadsToTheHomeFrame)
{
    goHome();
    // Comparing the whole stack, not just the current route, also proves that the welcome screen
    // is no longer underneath.
    EXPECT_EQ(ui.router().stack(), QStringList { QStringLiteral("/home") });
    EXPECT_EQ(quick::textOf(item("homeTitle")), QStringLiteral("首页"));
    EXPECT_TRUE(quick::shown(item("dashboardTab")));
    EXPECT_NE(item("refreshButton"), nullptr);
    for (const char *tab : { "homeTab0", "homeTab1", "homeTab2" }) {
        EXPECT_TRUE(quick::shown(item(tab))) << tab;
    }
}

TEST_F(ShellViews, TabsSwitchTitleAndContentAndOnlyTheShownTabExists)
{
    goHome();
    struct Case {
        const char *tab;
        const char *title;
        const char *content;
    };
    // The order starts with the second tab because home opens on the first; each press is then a
    // real change. Ending on homeTab0 proves that the dashboard is built again after having been
    // dropped.
    for (const Case &c : { Case { "homeTab1", "日志", "connectionsTab" }, Case { "homeTab2", "设置", "settingsTab" },
             Case { "homeTab0", "首页", "dashboardTab" } }) {
        press(c.tab);
        ASSERT_TRUE(quick::waitUntil([&] { return quick::textOf(item("homeTitle")) == QString::fromUtf8(c.title); }))
            << c.tab;
        EXPECT_TRUE(quick::shown(item(c.content))) << c.content;
        // Counts which of the three contents exist in the tree at all, hidden ones included. After
        // pressing homeTab1, for example, only connectionsTab adds 1, so the sum is 1; a tab kept
        // alive in the background would make it 2.
        int builtTabs = 0;
        for (const char *content : { "dashboardTab", "connectionsTab", "settingsTab" }) {
            builtTabs += item(content) ? 1 : 0;
        }
        EXPECT_EQ(builtTabs, 1) << "screens that are not shown are not built";
    }

    // An index outside the three tabs reads "Tarvo" over the dashboard.
    ui.controllers().find<HomeController>()->changePage(3);
    // No tab button leads to index 3, which is why the controller is called directly.
    ASSERT_TRUE(quick::waitUntil([this] { return quick::textOf(item("homeTitle")) == QStringLiteral("Tarvo"); }));
    EXPECT_TRUE(quick::shown(item("dashboardTab")));
}

// Without the back end the screens register no controllers: each route, and each home tab,
// shows the pending screen in its view's place.
TEST_F(ShellViews, AScreenWithoutItsControllerShowsThePendingScreen)
{
    goHome();
    EXPECT_EQ(quick::textOf(item("pendingScreenName")), QStringLiteral("首页"));
    press("homeTab2");
    // The first tab also has a pendingScreenName item, so the test waits for the settings tab
    // before reading it; otherwise it could still read the previous tab's text.
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("settingsTab")); }));
    EXPECT_EQ(quick::textOf(item("pendingScreenName")), QStringLiteral("设置"));

    // For a whole route the pending screen shows the route string itself, whereas for a home tab
    // it shows the tab's title. The wait compares with the route, so the text left by the
    // preceding screen cannot satisfy it.
    for (const QString &route : { Router::kLogin, Router::kNodes }) {
        ASSERT_TRUE(ui.router().replaceAll(route));
        ASSERT_TRUE(quick::waitUntil([&] { return quick::textOf(item("pendingScreenName")) == route; }))
            << route.toStdString();
        EXPECT_EQ(item("homeView"), nullptr);
        EXPECT_EQ(item("loginView"), nullptr);
        EXPECT_EQ(item("nodesView"), nullptr);
    }
}

TEST_F(ShellViews, TheErrorDialogShowsOKAndRunsItsActionAfterClosing)
{
    // The dialog's action holds a reference to this list, so the list is declared before the
    // dialog is opened and outlives the press that runs the action. Comparing the full list at the
    // end also catches an action that ran twice.
    QStringList ran;
    auto shown = ui.dialogs().showError(
        QStringLiteral("无法连接服务器"), QStringLiteral("错误"), QString(), [&ran] { ran << QStringLiteral("ok"); });
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogConfirmButton")); }));
    EXPECT_EQ(item("dialogConfirmButton")->property("label").toString(), QStringLiteral("确定"));
    EXPECT_EQ(quick::textOf(item("dialogMessage")), QStringLiteral("无法连接服务器"));
    press("dialogConfirmButton");
    ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
    // The task can only be moved, so its result is read once, after the dialog has closed.
    EXPECT_EQ(runTask(std::move(shown)), Choice::confirmed);
    EXPECT_EQ(ran, QStringList { QStringLiteral("ok") });
}

// The palette a system in dark mode hands the program, for as long as it lives.
class DarkSystemPalette
{
public:
    DarkSystemPalette()
    {
        QPalette dark = m_saved;
        dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        dark.setColor(QPalette::WindowText, Qt::white);
        QGuiApplication::setPalette(dark);
    }
    // Puts the saved palette back even when a fatal assertion leaves the test early, since the
    // palette belongs to the whole application and would otherwise colour the tests that follow.
    ~DarkSystemPalette() { QGuiApplication::setPalette(m_saved); }
    // A copy would restore the palette a second time, at the end of its own life, so copying is
    // ruled out.
    DarkSystemPalette(const DarkSystemPalette &) = delete;
    DarkSystemPalette &operator=(const DarkSystemPalette &) = delete;

private:
    // The initialiser runs before the constructor's body, so this holds the palette from before
    // the dark one is set.
    QPalette m_saved = QGuiApplication::palette();
};

// A null object or an unknown property gives an invalid QColor, which equals none of the expected
// colours. A missing item therefore fails as a colour mismatch instead of crashing the test.
QColor colourOf(QObject *object, const char *property = "color")
{
    return object ? object->property(property).value<QColor>() : QColor();
}

// Dark mode darkens the pages that follow the theme, but the header stays blue and the white
// pages and dialogs keep dark text: nothing is drawn white on white.
TEST_F(ShellViews, TheDarkPaletteKeepsTheBlueHeaderAndDarkTextOnTheWhiteCards)
{
    // The window is already loaded and shown at this point, so the wait below checks that a
    // running program follows a palette change, not just one that starts in dark mode.
    DarkSystemPalette dark;
    ASSERT_TRUE(quick::waitUntil([this] { return window->color() == QColor(0x12, 0x12, 0x12); }));
    const QColor nearBlack(0x21, 0x21, 0x21);
    const QColor white(Qt::white);
    goHome();
    EXPECT_EQ(colourOf(item("homeView"), "backgroundColor"), QColor(0x21, 0x96, 0xF3));

    // The shared controls of the login and registration pages.
    QQmlComponent component(&ui.engine());
    // The controls are built from inline QML on the shell's own engine, so the Kelmar.Widgets
    // import resolves as it does for the program's screens. This shows them without the login and
    // registration routes.
    component.setData("import QtQuick\nimport Kelmar.Widgets\nColumn {\n"
                      "  AppTitle { objectName: \"title\"; title: \"欢迎回来\"; subtitle: \"请登录以继续使用\" }\n"
                      "  CustomTextField { objectName: \"field\"; width: 300; label: \"用户名\"; text: \"demo\" }\n"
                      "}\n",
        QUrl());
    // The pointer keeps ownership: setParentItem below only places the controls in the window's
    // scene and does not make the window their QObject parent. They are destroyed when the test
    // ends, before the fixture's window.
    std::unique_ptr<QObject> made(component.create());
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto *controls = qobject_cast<QQuickItem *>(made.get());
    controls->setParentItem(window->contentItem());
    QQuickItem *title = quick::find(controls, QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    // Takes the first child as the title text. value(0) gives null for an empty list, which
    // colourOf turns into a mismatch.
    EXPECT_EQ(colourOf(title->childItems().value(0)), nearBlack);
    auto *input = quick::find(controls, QStringLiteral("field"))->property("input").value<QQuickItem *>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(colourOf(input), nearBlack);
    EXPECT_EQ(colourOf(input->property("background").value<QObject *>()), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(colourOf(quick::find(controls, QStringLiteral("fieldLabel"))), QColor(0x75, 0x75, 0x75));

    auto shown = ui.dialogs().showError(QStringLiteral("无法连接服务器"), QStringLiteral("错误"), QString(), {});
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogMessage")); }));
    EXPECT_EQ(colourOf(item("dialogCard")), white);
    EXPECT_EQ(colourOf(item("dialogTitle")), nearBlack);
    EXPECT_EQ(colourOf(item("dialogMessage")), nearBlack);
    press("dialogConfirmButton");
    EXPECT_EQ(runTask(std::move(shown)), Choice::confirmed);
}

TEST_F(ShellViews, AnOutsideTapDismissesAConfirmationWithoutAnAction)
{
    QStringList ran;
    // The two callbacks write different words, so a wrong one would show in the list. Dismissing
    // is a third outcome, apart from cancelling, and must run neither.
    auto shown = ui.dialogs().showConfirmation(
        QStringLiteral("取消"), QStringLiteral("确认"), QStringLiteral("确定要退出登录吗？"),
        [&ran] { ran << QStringLiteral("cancel"); }, [&ran] { ran << QStringLiteral("confirm"); },
        QStringLiteral("退出登录"));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogAcceptButton")); }));
    EXPECT_TRUE(quick::shown(item("dialogCancelButton")));
    // The point lies 5 pixels in from the left and bottom edges, so in a window 600 high it is (5,
    // 595), well away from the dialog's card.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, window->height() - 5));
    ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
    EXPECT_EQ(runTask(std::move(shown)), Choice::dismissed);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(ShellViews, AConfirmationsTwoButtonsShareTheRowEquallyWhateverTheirLabels)
{
    auto shown = ui.dialogs().showConfirmDialog(
        QStringLiteral("取消"), QStringLiteral("内核进程未启动。"), [] {}, [] {}, QStringLiteral("内核未启动"));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogAcceptButton")); }));
    // The width check below also demands more than 100, because two buttons not yet laid out are
    // both 0 wide and would count as equal. The fuzzy comparison lets fractional widths differ by
    // rounding.
    QQuickItem *cancel = item("dialogCancelButton");
    QQuickItem *accept = item("dialogAcceptButton");
    ASSERT_NE(cancel, nullptr);
    // The call passes no text for this button; the label comes from showConfirmDialog itself.
    EXPECT_EQ(accept->property("label").toString(), QStringLiteral("手动重启"));
    // Measured once the opening dialog's layout has settled.
    EXPECT_TRUE(quick::waitUntil(
        [&] { return cancel->width() > 100 && qFuzzyCompare(cancel->width(), accept->width()); }, 2000))
        << cancel->width() << " beside " << accept->width();
    press("dialogCancelButton");
    ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
    EXPECT_EQ(runTask(std::move(shown)), Choice::cancelled);
}

TEST_F(ShellViews, TheForcedUpdateDialogHasOneButtonAndIgnoresOutsideTapsAndEscape)
{
    QStringList ran;
    // The first argument, true, makes the update forced; with false the same call opens the
    // optional one, which Escape can dismiss.
    auto shown = ui.dialogs().showUpdateDialog(
        true, [&ran] { ran << QStringLiteral("update"); }, QStringLiteral("1. 修复问题"), QStringLiteral("2.0.0"));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogAcceptButton")); }));
    EXPECT_FALSE(quick::shown(item("dialogCancelButton")));
    EXPECT_FALSE(quick::shown(item("dialogConfirmButton")));
    EXPECT_EQ(quick::textOf(item("dialogLatestVersion")), QStringLiteral("最新版本: 2.0.0"));

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, window->height() - 5));
    QTest::keyClick(window, Qt::Key_Escape);
    // There is no event to wait for when nothing should happen, so a fixed pause gives a wrongly
    // accepted tap or key time to close the dialog before the check.
    QTest::qWait(200);
    EXPECT_TRUE(ui.dialogs().isShowing());
    EXPECT_TRUE(quick::shown(item("dialogAcceptButton")));

    press("dialogAcceptButton");
    ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
    EXPECT_EQ(runTask(std::move(shown)), Choice::confirmed);
    EXPECT_EQ(ran, QStringList { QStringLiteral("update") });
}

TEST_F(ShellViews, ABlockingErrorIgnoresOutsideTapsAndEscapeAndItsButtonRunsItsAction)
{
    QStringList ran;
    auto shown = ui.dialogs().showBlockingError(QStringLiteral("初始化失败，请重试"), QStringLiteral("初始化失败"),
        QString(), [&ran] { ran << QStringLiteral("retry"); });
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogConfirmButton")); }));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, window->height() - 5));
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(200);
    EXPECT_TRUE(ui.dialogs().isShowing());
    // Guards against a tap or key that runs the retry action while leaving the dialog open.
    EXPECT_TRUE(ran.isEmpty());

    press("dialogConfirmButton");
    ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
    EXPECT_EQ(runTask(std::move(shown)), Choice::confirmed);
    EXPECT_EQ(ran, QStringList { QStringLiteral("retry") });
}

TEST_F(ShellViews, ANotificationShowsWithoutBlockingPresses)
{
    goHome();
    ui.notifications().show(QStringLiteral("错误"), QStringLiteral("获取节点列表失败，请重试"));
    ASSERT_TRUE(
        quick::waitUntil([this] { return quick::textOf(item("notificationTitle")) == QStringLiteral("错误"); }));
    // The tab bar under the notification still takes presses.
    press("homeTab2");
    ASSERT_TRUE(quick::waitUntil([this] { return quick::textOf(item("homeTitle")) == QStringLiteral("设置"); }));
    // The notification must be gone as soon as advance returns; there is no polling here, so its
    // expiry has to run within that call.
    clock.advance(NotificationService::kDefaultDuration);
    EXPECT_TRUE(ui.notifications().current().isEmpty());
}

TEST_F(ShellViews, TheCloseButtonHidesTheWindowAndDoubleTapsChangeNothing)
{
    goHome();
    QQuickItem *frame = item("homeView");
    ASSERT_NE(frame, nullptr);
    // Halfway across and 5 pixels down, on the frame's top strip, where a double click on an
    // ordinary title bar would maximise the window.
    const QPoint onFrame(window->width() / 2, 5);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, onFrame);
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowStates(), Qt::WindowNoState);
    EXPECT_EQ(ui.router().currentRoute(), QStringLiteral("/home"));

    // With the tray icon there, the program's window listener hides the window to it.
    AppWindowListener listener(*window, [] { return true; });
    press("closeButton");
    ASSERT_TRUE(quick::waitUntil([this] { return !window->isVisible(); }));
}

// No tray icon (a desktop without a notification area): a hidden window could never come back,
// so the close button minimises it, and the window comes back as any minimised window does.
TEST_F(ShellViews, WithoutATrayTheCloseButtonMinimisesAndTheWindowComesBack)
{
    goHome();
    // The listener's callback reads this variable by reference, so changing it later changes the
    // answer without a new listener. It is declared first so that it outlives the listener.
    bool trayShown = false;
    AppWindowListener listener(*window, [&trayShown] { return trayShown; });
    press("closeButton");
    ASSERT_TRUE(quick::waitUntil([this] { return window->windowStates().testFlag(Qt::WindowMinimized); }));
    // Qt still counts a minimised window as visible, and this is what tells minimising from
    // hiding.
    EXPECT_TRUE(window->isVisible()) << "still on the taskbar";

    window->showNormal(); // what a click on its taskbar entry does
    ASSERT_TRUE(quick::waitUntil([this] { return !window->windowStates().testFlag(Qt::WindowMinimized); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ui.router().currentRoute(), QStringLiteral("/home"));

    // Once the tray icon is there (after the taskbar came back), closing hides to it again.
    trayShown = true;
    press("closeButton");
    ASSERT_TRUE(quick::waitUntil([this] { return !window->isVisible(); }));
}

// Every control of the frame is named for a screen reader, the icon-only ones as the table says,
// and Tab stops on each with the focus mark showing.
TEST_F(ShellViews, TheFramesControlsAreNamedAndTabReachesEachWithItsMark)
{
    // The welcome screen has the window's buttons only, and says what it checks.
    ASSERT_TRUE(ui.router().replaceAll(Router::kWelcome));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("welcomeSpinner")); }));
    ASSERT_TRUE(quick::settled(*window));
    // Comparing the joined list with an empty string, rather than testing a count, makes a failure
    // print the controls that lack a name.
    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("welcomeStatus")).name, QStringLiteral("正在准备资源..."));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("minimiseButton")).name, QStringLiteral("最小化"));

    goHome();
    // Focus and its mark depend on the window being active, so activation comes before the Tab
    // walk.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    for (const a11y::ExpectedName &e :
        std::initializer_list<a11y::ExpectedName> { { "minimiseButton", "最小化" }, { "closeButton", "关闭" },
            { "refreshButton", "刷新" }, { "homeTab0", "首页" }, { "homeTab1", "日志" }, { "homeTab2", "设置" } }) {
        const a11y::Node node = a11y::nodeOf(*window, QString::fromLatin1(e.item));
        EXPECT_EQ(node.name, QString::fromUtf8(e.name)) << e.item;
        EXPECT_TRUE(a11y::interactive(node.role)) << e.item;
    }
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("homeTab1")).role, QAccessible::PageTab);

    const a11y::TabWalk walk = a11y::tabAround(*window);
    a11y::expectEveryStopReachedAndMarked(walk);
    EXPECT_EQ(a11y::listed(walk.order), "最小化\n关闭\n刷新\n首页\n日志\n设置") << "reading order";
}

// The tabs change from the keyboard: Ctrl with the tab's number, or Tab to it and Space.
TEST_F(ShellViews, TheHomeTabsChangeWithCtrlAndTheirNumberOrTabAndSpace)
{
    goHome();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The keys count from one and the item names from zero: Ctrl+2 selects homeTab1, titled 日志,
    // and Ctrl+1 goes back to homeTab0.
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(quick::waitUntil([this] { return quick::textOf(item("homeTitle")) == QStringLiteral("日志"); }));
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(quick::waitUntil([this] { return quick::textOf(item("homeTitle")) == QStringLiteral("首页"); }));

    ASSERT_TRUE(a11y::tabTo(*window, item("homeTab2")));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(quick::waitUntil([this] { return quick::textOf(item("homeTitle")) == QStringLiteral("设置"); }));
}

// One way of opening a dialog, shared by the two keyboard tests below. The name labels failures
// and is the key by which the second test finds an entry; defaultButton is the item expected to
// hold the focus once the dialog is open.
struct DialogState {
    const char *name;
    std::function<QCoro::Task<Choice>(AppDialogs &)> open;
    const char *defaultButton;
};

// The actions are empty because these tests judge the returned Choice, not the callbacks. A new
// entry is picked up by the first test by itself, but the second needs its own case, whose name
// must match the one here exactly.
const DialogState kDialogStates[] = {
    { "error",
        [](AppDialogs &d) {
            return d.showError(QStringLiteral("无法连接服务器"), QStringLiteral("错误"), QString(), [] {});
        },
        "dialogConfirmButton" },
    { "confirmation",
        [](AppDialogs &d) {
            return d.showConfirmation(
                QStringLiteral("取消"), QStringLiteral("确认"), QStringLiteral("确定要退出登录吗？"), [] {}, [] {},
                QStringLiteral("退出登录"));
        },
        "dialogAcceptButton" },
    { "optionalUpdate",
        [](AppDialogs &d) {
            return d.showUpdateDialog(
                false, [] {}, QStringLiteral("1. 修复问题"), QStringLiteral("2.0.0"));
        },
        "dialogAcceptButton" },
    { "forcedUpdate",
        [](AppDialogs &d) {
            return d.showUpdateDialog(
                true, [] {}, QStringLiteral("1. 修复问题"), QStringLiteral("2.0.0"));
        },
        "dialogAcceptButton" },
    { "blockingError",
        [](AppDialogs &d) {
            return d.showBlockingError(
                QStringLiteral("初始化失败，请重试"), QStringLiteral("初始化失败"), QString(), [] {});
        },
        "dialogConfirmButton" },
};

// In each dialog the buttons are named, the keyboard starts on the default one, Tab goes round
// the dialog's buttons only, each showing the mark, and Enter presses the default.
TEST_F(ShellViews, EachDialogsButtonsAreNamedAndTheKeyboardStartsOnTheDefault)
{
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // All dialogs share one window, so each round has to close its dialog before the next one
    // opens.
    for (const DialogState &state : kDialogStates) {
        SCOPED_TRACE(state.name);
        auto shown = state.open(ui.dialogs());
        QQuickItem *defaultButton = item(state.defaultButton);
        // Opened: the keyboard is on the default button, marked.
        ASSERT_TRUE(quick::waitUntil([&] {
            return quick::shown(defaultButton) && defaultButton->hasActiveFocus()
                && defaultButton->property("visualFocus").toBool();
        }));
        QQuickItem *popup = a11y::popupOf(defaultButton);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(a11y::listed(a11y::unnamed(*window, popup)), "");
        EXPECT_TRUE(a11y::nodeOf(*window, QString::fromLatin1(state.defaultButton)).name.size() > 0);

        // The walk is confined to the popup, so the home or welcome controls behind it do not
        // count as expected stops.
        const a11y::TabWalk walk = a11y::tabAround(*window, popup);
        a11y::expectEveryStopReachedAndMarked(walk);
        EXPECT_TRUE(a11y::within(window->activeFocusItem(), popup)) << "Tab stays in the dialog";

        // The walk may end on another button, so the focus is brought back to the default one;
        // otherwise Enter could press cancel and the result would not be confirmed.
        ASSERT_TRUE(a11y::tabTo(*window, defaultButton));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
        EXPECT_EQ(runTask(std::move(shown)), Choice::confirmed);
    }
}

// Escape closes what may be dismissed and leaves what may not; Enter on a focused button presses
// that one, not the default.
TEST_F(ShellViews, EscapeDismissesOnlyADismissibleDialogAndEnterPressesTheFocusedButton)
{
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Case {
        const char *dialog;
        QList<Qt::Key> keys;
        std::optional<Choice> ends; // empty: still showing afterwards
    };
    // Returns a copy of the entry. The names are compared as std::string because comparing two
    // char pointers would compare addresses, not text.
    const auto stateOf = [](const char *name) {
        return *std::find_if(std::begin(kDialogStates), std::end(kDialogStates),
            [&](const DialogState &s) { return std::string(s.name) == name; });
    };
    // In the last two cases Tab moves from the default button to the cancel button, so Return or
    // Space must give cancelled. If Enter still went to the default, the result would be
    // confirmed.
    for (const Case &c : { Case { "confirmation", { Qt::Key_Escape }, Choice::dismissed },
             Case { "optionalUpdate", { Qt::Key_Escape }, Choice::dismissed },
             Case { "error", { Qt::Key_Escape }, Choice::dismissed },
             Case { "forcedUpdate", { Qt::Key_Escape }, std::nullopt },
             Case { "blockingError", { Qt::Key_Escape }, std::nullopt },
             Case { "confirmation", { Qt::Key_Tab, Qt::Key_Return }, Choice::cancelled },
             Case { "optionalUpdate", { Qt::Key_Tab, Qt::Key_Space }, Choice::cancelled } }) {
        SCOPED_TRACE(c.dialog);
        // Binding the returned copy to a const reference keeps it alive until the end of this
        // round.
        const DialogState &state = stateOf(c.dialog);
        auto shown = state.open(ui.dialogs());
        // Once it has opened: the keyboard is on its default button.
        ASSERT_TRUE(quick::waitUntil([&] {
            // Looked up at each poll, so a button that appears only after a few tries is still
            // found.
            QQuickItem *button = item(state.defaultButton);
            return quick::shown(button) && button->hasActiveFocus() && button->property("visualFocus").toBool();
        }));
        for (const Qt::Key key : c.keys) {
            QTest::keyClick(window, key);
        }
        // Cases with an expected ending stop here. For the others, Escape must leave the dialog
        // up, and the Return below then proves that the default button kept the focus and also
        // clears the window for the next case.
        if (c.ends) {
            ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
            EXPECT_EQ(runTask(std::move(shown)), *c.ends);
            continue;
        }
        QTest::qWait(200);
        ASSERT_TRUE(ui.dialogs().isShowing());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(quick::waitUntil([&] { return !ui.dialogs().isShowing(); }));
        EXPECT_EQ(runTask(std::move(shown)), Choice::confirmed);
    }
}
} // namespace
