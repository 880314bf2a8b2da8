// The settings tab in the real window, offscreen, over a real SettingsController on a real
// configuration manager: its buttons are found by name and pressed.

#include "accessibility_tree.h"
#include "account_harness.h"
#include "app/core/app_config_manager.h"
#include "app/core/password_manager.h"
#include "app/i18n/app_language.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/modules/settings/controllers/advanced_settings_dialog.h"
#include "app/modules/settings/controllers/settings_controller.h"
#include "app/platform/linux/xdg_autostart_entry.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/shell_ui.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "quick_support.h"
#include "recording_directory_opener.h"

#include <QClipboard>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace
{
// Each test gets its own account, configuration, window and controller. SetUp only registers how
// the controller is made. A test then prepares what it needs, such as account.config.initialize(),
// opener.exitCode or language, and calls showSettings(), which loads the window and opens the tab.
// That order matters: the controller is built on the way to the tab, from the members as they are
// then. After that a test presses items found by name and checks both what the screen shows and
// what the controller, router or services hold.
class SettingsViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account.paths.initialize();
        // The factory runs later, when the registry is asked for the controller, not here. It
        // captures this, so it reads language at that moment, and a test that sets language before
        // showSettings() still gets its service in. The fixture keeps a plain pointer for its
        // checks and does not delete it.
        ui.controllers().lazyPut<SettingsController>([this]() -> SettingsController * {
            controller
                = new SettingsController(SettingsServices { account.config, account.paths, passwords, account.api,
                    opener, ui.dialogs(), ui.notifications(), ui.router(), account.logger, autostart, language });
            return controller;
        });
    }

    // Shows the home screen on the settings tab, chosen as a user chooses it.
    void showSettings()
    {
        window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
        // A failed ASSERT returns from the function it stands in, which must therefore return
        // void. Here it ends this helper, not the test that called it.
        ASSERT_NE(window, nullptr);
        // Tall enough that the whole tab is on screen without scrolling.
        window->resize(window->width(), 1400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(ui.router().replaceAll(Router::kHome));
        ASSERT_TRUE(quick::settled(*window));
        press("homeTab2");
        // The tabs count from 0, so homeTab2 is the third. The wait looks the tab up again on each
        // try, since it need not be on screen right after the press.
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("settingsTab")); }));
        // The pointer is set by the factory alone, so a value here proves that the screen asked
        // the registry for its controller.
        ASSERT_NE(controller, nullptr);
    }

    // Searches the window afresh on every call, so a wait that calls it sees items made or removed
    // meanwhile. It dereferences window and so needs showSettings() first.
    QQuickItem *item(const char *name) { return quick::find(*window, QString::fromUtf8(name)); }
    void press(QQuickItem *target)
    {
        ASSERT_TRUE(quick::shown(target));
        quick::click(*window, target);
        // Events queued by the click are handled before the return, so a caller can check some
        // effects directly. Effects that take longer still need waitUntil.
        QCoreApplication::processEvents();
    }
    void press(const char *name)
    {
        // The check that fails stands in the other overload, which all presses share, so the trace
        // adds the name of the item to the message.
        SCOPED_TRACE(name);
        press(item(name));
    }
    // "设置" of a row of the core-settings card.
    void pressSet(int row)
    {
        // Each row has a button with the same name, setButton, so the search starts at the row: 2
        // gives settingRow2, and the button is looked for inside it. The temporary byte array
        // lives until the end of the statement, long enough for the lookup.
        QQuickItem *rowItem = item(QStringLiteral("settingRow%1").arg(row).toUtf8().constData());
        ASSERT_NE(rowItem, nullptr);
        press(quick::find(rowItem, QStringLiteral("setButton")));
    }
    // Asks for both the dialog object and its visible tabs. The pointer comes first, so once this
    // is true a test can call advancedDialog()-> on it.
    bool dialogOpen() { return controller->advancedDialog() && quick::shown(item("advancedTabs")); }

    // The logout is never confirmed here: no request leaves.
    AccountClient account { QStringList(8, QStringLiteral("http://127.0.0.1:9")) };
    // Members are built in the order they are declared and destroyed in reverse. passwords takes
    // parts of account, autostart takes a path from autostartHome, and ui goes before all of them,
    // so keep this order when adding a service.
    PasswordManager passwords { account.preferences, account.logger };
    RecordingDirectoryOpener opener;
    QTemporaryDir autostartHome;
    // The entry lies in a temporary directory, so flipping the switch in a test leaves the
    // autostart entries of the user running it alone.
    XdgAutostartEntry autostart { autostartHome.filePath(QStringLiteral("autostart")),
        QStringLiteral("/opt/kelmar/kelmar") };
    ShellUi ui { account.logger, account.dialogClock };
    QQuickWindow *window = nullptr;
    SettingsController *controller = nullptr;
    // The "语言" row's service, where a test gives one.
    AppLanguage *language = nullptr;
};

TEST_F(SettingsViews, SetOpensTheDialogOnItsRowsTabAndSaveWritesTheFile)
{
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    EXPECT_EQ(quick::textOf(item("settingsTitle")), QStringLiteral("设置"));
    ASSERT_TRUE(quick::waitUntil([this] { return controller->mixedPortText() == QStringLiteral("10090"); }));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("proxyAddress_http 127.0.0.1:10090")); }));
    EXPECT_FALSE(quick::shown(item("noProxyAddresses")));

    // The copy button of an address line.
    QQuickItem *line = item("proxyAddress_socks 127.0.0.1:10090");
    ASSERT_NE(line, nullptr);
    press(quick::find(line, QStringLiteral("copyAddressButton")));
    // Only host and port are copied, without the "socks " that is part of the line's name.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.1:10090"));

    // Row n must open tab n: row 1 gives tab 1 and dnsPage. The number is checked in the dialog
    // object and in the tab bar, and then the page itself, since any of the three could differ
    // from the others.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        pressSet(row);
        ASSERT_TRUE(quick::waitUntil([this] { return dialogOpen(); }));
        EXPECT_EQ(controller->advancedDialog()->tab(), row);
        EXPECT_EQ(item("advancedTabs")->property("currentIndex").toInt(), row);
        const char *pages[] = { "basicPage", "dnsPage", "tunPage" };
        EXPECT_TRUE(quick::shown(item(pages[row])));
        press("advancedCloseButton");
        // The dialog object has to be gone before the next round, or dialogOpen() could be true
        // for the old dialog and its tab would be read.
        ASSERT_TRUE(quick::waitUntil([this] { return !controller->advancedDialog(); }));
    }

    // A tab chosen in the bar is the dialog's tab; "确定" saves and closes.
    pressSet(0);
    ASSERT_TRUE(quick::waitUntil([this] { return dialogOpen(); }));
    ASSERT_TRUE(quick::settled(*window));
    press("advancedTab1");
    EXPECT_EQ(controller->advancedDialog()->tab(), 1);
    // The text is set on the dialog object, not typed, and the wait shows that it reaches the
    // field. The keyboard test below covers the other direction.
    controller->advancedDialog()->setDnsServersText(QStringLiteral("9.9.9.9"));
    ASSERT_TRUE(
        quick::waitUntil([this] { return quick::textOf(item("dnsServersField")) == QStringLiteral("9.9.9.9"); }));
    press("advancedSaveButton");
    ASSERT_TRUE(quick::waitUntil([this] { return !controller->advancedDialog(); }));
    // The field's plain text becomes a JSON list: one address gives an array with one element,
    // which replaces the servers that were there.
    EXPECT_EQ(account.config.config().dns.value()["nameserver"], Json::array({ "9.9.9.9" }));
}

// Scrolled to its end, each tab of the advanced dialog shows its last field whole.
TEST_F(SettingsViews, EachAdvancedTabScrollsToItsLastFieldWhole)
{
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    // Each page is paired with the field expected at its end, in row order. A field added below
    // one of these has to take its place here, or the test no longer checks the end of that page.
    const std::pair<const char *, const char *> tabs[]
        = { { "basicPage", "allowLanSwitch" }, { "dnsPage", "dnsServersField" }, { "tunPage", "excludeAddressField" } };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        pressSet(row);
        ASSERT_TRUE(quick::waitUntil([this] { return dialogOpen(); }));
        ASSERT_TRUE(quick::settled(*window));
        QQuickItem *page = item(tabs[row].first);
        QQuickItem *field = item(tabs[row].second);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(field, nullptr);
        auto *flickable = page->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(flickable, nullptr);
        // The furthest scroll position is the content height less the visible height: content of
        // 900 in a view of 600 ends at 300. Content of 500 would give -100, so the next line
        // limits it to 0.
        const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", std::max<qreal>(0, end));
        ASSERT_TRUE(quick::settled(*window));
        // The field is measured after the scroll and in the page's own coordinates, so 0 is the
        // page's top edge. On a page 600 high, a field 40 high passes at 560 and fails at 561.
        const QRectF shown = field->mapRectToItem(page, QRectF(0, 0, field->width(), field->height()));
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), page->height()) << tabs[row].second << " ends below the page";
        press("advancedCloseButton");
        ASSERT_TRUE(quick::waitUntil([this] { return !controller->advancedDialog(); }));
    }
}

// The switch writes the system's entry, by pointer and by keyboard, and shows it again when the
// tab comes back after the entry was removed elsewhere.
TEST_F(SettingsViews, TheStartWithTheSystemSwitchWritesTheEntryAndShowsItsState)
{
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    QQuickItem *toggle = item("startWithSystemSwitch");
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(quick::waitUntil([this] { return controller->firstFrameSeen(); }));
    // The temporary directory starts without an entry, so the switch has to start off.
    EXPECT_FALSE(toggle->property("checked").toBool());

    press(toggle);
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_TRUE(toggle->property("checked").toBool());

    // Key events go to the item with focus in the active window, so the window must be active
    // before any key is sent.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(a11y::tabTo(*window, toggle));
    QTest::keyClick(window, Qt::Key_Space);
    // Switching off removes the file; it does not leave an entry marked as disabled.
    EXPECT_FALSE(QFile::exists(autostart.filePath()));
    EXPECT_FALSE(toggle->property("checked").toBool());

    // The entry is made behind the switch's back, which is still off from the Space above. nullopt
    // means that no error was reported.
    ASSERT_EQ(autostart.setEnabled(true), std::nullopt);
    press("homeTab0");
    // The settings tab must really have left the screen first, or the return would not be a return
    // and nothing would make the switch read the entry again.
    ASSERT_TRUE(quick::waitUntil([this] { return !quick::shown(item("settingsTab")); }));
    press("homeTab2");
    ASSERT_TRUE(quick::waitUntil([this] {
        // Looked up again, and checked for null, because the switch found earlier need not be the
        // one shown after the tab comes back.
        QQuickItem *shown = item("startWithSystemSwitch");
        return shown && shown->property("checked").toBool();
    })) << "an entry made elsewhere shows when the tab is back";
}

TEST_F(SettingsViews, LogoutAsksForConfirmationFirst)
{
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    press("logoutButton");
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogTitle")); }));
    EXPECT_EQ(quick::textOf(item("dialogTitle")), QStringLiteral("确认退出"));
    EXPECT_EQ(quick::textOf(item("dialogMessage")), QStringLiteral("确定要退出登录吗？"));
    ASSERT_TRUE(quick::settled(*window));
    QTest::qWait(300);
    press("dialogCancelButton");
    ASSERT_TRUE(quick::waitUntil([this] { return !ui.dialogs().isShowing(); }));
    // Together these show that Cancel did nothing: the home screen is still current and no logout
    // has begun.
    EXPECT_EQ(ui.router().currentRoute(), Router::kHome);
    EXPECT_FALSE(controller->loggingOut());
}

// The logs card opens the log viewer over the home screen; back comes to the settings tab again.
TEST_F(SettingsViews, TheLogsCardOpensTheLogViewerOverTheHomeScreen)
{
    // No configuration is initialized here, so the logs card is shown to work without one.
    showSettings();
    press("openLogsButton");
    ASSERT_TRUE(quick::waitUntil([this] { return ui.router().currentRoute() == Router::kLogs; }));
    // The viewer is pushed over the home screen and does not replace it. Home stays beneath, so
    // back() finds it with the settings tab still chosen, without another press on homeTab2.
    EXPECT_EQ(ui.router().stack(), (QStringList { Router::kHome, Router::kLogs }));
    ASSERT_TRUE(quick::settled(*window));
    ASSERT_TRUE(ui.router().back());
    ASSERT_TRUE(quick::settled(*window));
    EXPECT_TRUE(quick::waitUntil([this] { return quick::shown(item("settingsTab")); }));
}

TEST_F(SettingsViews, WithoutAConfigurationTheAddressCardSaysSoAndAFailedOpenShowsThePath)
{
    // Makes the opener report failure, which is what brings up the dialog with the path. The
    // configuration is left uninitialized on purpose, so that there is no address to list.
    opener.exitCode = 1;
    showSettings();
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("noProxyAddresses")); }));
    EXPECT_EQ(quick::textOf(item("noProxyAddresses")), QStringLiteral("没有可用的代理地址"));

    press("openDirectoryButton");
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("manualPathText")); }));
    EXPECT_EQ(quick::textOf(item("manualPathText")), account.paths.basePath());
    // Paths are drawn in the system's fixed-width font, whatever its name on this system.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(item("manualPathText")->property("font").value<QFont>().family(), fixed);
    EXPECT_EQ(item("basePathText")->property("font").value<QFont>().family(), fixed);
    EXPECT_EQ(quick::textOf(item("manualPathTitle")), QStringLiteral("打开目录失败"));
    QTest::qWait(300);
    press("manualPathOkButton");
    // The controller holds the dialog's path as text, and an empty text means that no dialog is
    // open.
    ASSERT_TRUE(quick::waitUntil([this] { return controller->manualPathDialog().isEmpty(); }));
}

// The tab and each page of the advanced dialog: every control named, Tab stopping on each with
// the mark and staying in the dialog while it shows; Space on a switch flips it, Enter saves
// the dialog, Escape drops its edits.
TEST_F(SettingsViews, EveryControlIsNamedAndTheAdvancedDialogAnswersTheKeyboard)
{
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    // The address lines must be there first, because their copy buttons are part of the names and
    // the Tab walk checked below.
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("proxyAddress_http 127.0.0.1:10090")); }));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Comparing the list with an empty text makes a failure print the controls that have no name.
    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    a11y::expectNames(*window,
        { { "copyPathButton", "复制路径" }, { "openDirectoryButton", "打开数据目录" }, { "logoutButton", "退出登录" },
            { "basePathText", "应用数据目录" }, { "startWithSystemSwitch", "开机自动启动" },
            { "openLogsButton", "查看运行日志" } });
    // Every address line has such a button, and its name goes on after these three characters, two
    // signs and a space. Only the shared start is checked, whichever line is found.
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("copyAddressButton")).name.left(3), QStringLiteral("复制 "));
    const a11y::TabWalk walk = a11y::tabAround(*window);
    a11y::expectEveryStopReachedAndMarked(walk);
    // The buttons of the rows all read "设置", so the spoken name adds the row's title to tell them
    // apart.
    EXPECT_TRUE(walk.order.contains(QStringLiteral("设置DNS 配置")));

    // "设置" of the TUN row by the keyboard: the dialog opens on the TUN tab, ready on "确定".
    QQuickItem *tunSet = quick::find(item("settingRow2"), QStringLiteral("setButton"));
    ASSERT_TRUE(a11y::tabTo(*window, tunSet));
    QTest::keyClick(window, Qt::Key_Space);
    // dialogOpen() comes first so that the save button is not dereferenced before the dialog is
    // there. Focus is awaited too, as the dialog may show before it has it.
    ASSERT_TRUE(quick::waitUntil([this] { return dialogOpen() && item("advancedSaveButton")->hasActiveFocus(); }));
    EXPECT_EQ(controller->advancedDialog()->tab(), 2);
    // The popup is the root for the searches that follow, so the controls of the home screen
    // behind it are not counted.
    QQuickItem *popup = a11y::popupOf(item("advancedSaveButton"));
    ASSERT_NE(popup, nullptr);
    const char *pages[] = { "basicPage", "dnsPage", "tunPage" };
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(a11y::tabTo(*window, item(QStringLiteral("advancedTab%1").arg(tab).toUtf8().constData())));
        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item(pages[tab])); }));
        EXPECT_EQ(a11y::listed(a11y::unnamed(*window, popup)), "");
        const a11y::TabWalk inDialog = a11y::tabAround(*window, popup);
        a11y::expectEveryStopReachedAndMarked(inDialog);
        // After a full round of Tab the focus must still be inside the dialog, not on the screen
        // behind it.
        EXPECT_TRUE(a11y::within(window->activeFocusItem(), popup));
    }
    // The loop ended on tab 2, so the TUN page is the current one for these names and for the
    // switch below.
    a11y::expectNames(*window,
        { { "advancedCloseButton", "关闭" }, { "excludeAddressField", "IPv4路由排除地址" }, { "tunStackBox", "TUN栈" },
            { "autoRouteSwitch", "自动设置路由" } });

    // Space flips the focused switch.
    QQuickItem *autoRoute = item("autoRouteSwitch");
    // The state is read first and then compared, so the check does not depend on which way the
    // switch starts.
    const bool routeWas = autoRoute->property("checked").toBool();
    ASSERT_TRUE(a11y::tabTo(*window, autoRoute));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_NE(autoRoute->property("checked").toBool(), routeWas);

    // An edit then Escape: dropped. The same edit then Enter on "确定": saved.
    const Json before = account.config.config().dns.value_or(Json())["nameserver"];
    for (const Qt::Key key : { Qt::Key_Escape, Qt::Key_Return }) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Enter");
        // In the first round the dialog is still open from the checks above. Escape closes it, so
        // the second round opens it again, from the DNS row.
        if (!dialogOpen()) {
            ASSERT_TRUE(a11y::tabTo(*window, quick::find(item("settingRow1"), QStringLiteral("setButton"))));
            QTest::keyClick(window, Qt::Key_Space);
            ASSERT_TRUE(quick::waitUntil([this] { return dialogOpen(); }));
        }
        ASSERT_TRUE(a11y::tabTo(*window, item("advancedTab1")));
        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_TRUE(a11y::tabTo(*window, item("dnsServersField")));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        a11y::type(*window, QStringLiteral("9.9.9.9"));
        // Enter acts on the focused button, so focus moves to "确定" first. Escape is sent straight
        // from the field being edited.
        if (key == Qt::Key_Return) {
            ASSERT_TRUE(a11y::tabTo(*window, item("advancedSaveButton")));
        }
        QTest::keyClick(window, key);
        ASSERT_TRUE(quick::waitUntil([this] { return !controller->advancedDialog(); }));
        const Json now = account.config.config().dns.value_or(Json())["nameserver"];
        EXPECT_EQ(now, key == Qt::Key_Escape ? before : Json::array({ "9.9.9.9" }));
        QTest::qWait(300);
    }
}

// The path dialog after a failed open, and the logout confirmation, from the keyboard: the
// first closes with Enter, the second is dismissed with Escape and logs nobody out.
TEST_F(SettingsViews, ThePathDialogClosesWithEnterAndEscapeDismissesTheLogoutQuestion)
{
    opener.exitCode = 1;
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    ASSERT_TRUE(a11y::tabTo(*window, item("openDirectoryButton")));
    QTest::keyClick(window, Qt::Key_Space);
    QQuickItem *ok = item("manualPathOkButton");
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(ok) && ok->hasActiveFocus(); }));
    QQuickItem *popup = a11y::popupOf(ok);
    EXPECT_EQ(a11y::listed(a11y::unnamed(*window, popup)), "");
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("manualPathCopyButton")).name, QStringLiteral("复制路径"));
    const a11y::TabWalk walk = a11y::tabAround(*window, popup);
    a11y::expectEveryStopReachedAndMarked(walk);
    // The walk has moved the focus around the dialog, so it is put back on the button that Enter
    // is meant to press.
    ASSERT_TRUE(a11y::tabTo(*window, ok));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(quick::waitUntil([this] { return controller->manualPathDialog().isEmpty(); }));
    QTest::qWait(300);

    ASSERT_TRUE(a11y::tabTo(*window, item("logoutButton")));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("dialogAcceptButton")); }));
    QTest::qWait(300);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(quick::waitUntil([this] { return !ui.dialogs().isShowing(); }));
    // Escape must count as a refusal: the question is gone, but no logout has begun and the route
    // is unchanged.
    EXPECT_FALSE(controller->loggingOut());
    EXPECT_EQ(ui.router().currentRoute(), Router::kHome);
}

// At the window's own height the tab runs past the bottom: Tab scrolls each control it reaches
// into view, down to "退出登录" and back up to the first.
TEST_F(SettingsViews, TabScrollsTheControlItReachesIntoView)
{
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    // showSettings() made the window 1400 high so that nothing scrolls. This undoes that, and has
    // to come after it.
    window->resize(window->width(), 920);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *page = item("settingsContent");
    ASSERT_NE(page, nullptr);
    // Control and page have different parents, so both are mapped to the scene before they are
    // compared. The whole control must fit: with a page from 100 to 900, a button from 880 to 920
    // is not in view.
    const auto inView = [&](QQuickItem *control) {
        const QRectF seen = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        const QRectF at = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        return seen.contains(at);
    };
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("proxyAddress_http 127.0.0.1:10090")); }));
    // The new size reaches the layout some time after resize(), so the page's own height is
    // awaited before anything is measured.
    ASSERT_TRUE(quick::waitUntil([&] { return page->height() < 900; })) << page->height();
    QQuickItem *logout = item("logoutButton");
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(logout); }));
    // Guards the test itself: if the button were in view already, reaching it by Tab would prove
    // nothing about scrolling.
    ASSERT_FALSE(inView(logout)) << "the window is tall enough to need no scrolling";
    ASSERT_TRUE(a11y::tabTo(*window, logout));
    EXPECT_TRUE(quick::waitUntil([&] { return inView(logout); }));
    // The way back up is checked as well, since the page is now scrolled down and has to move in
    // the other direction.
    QQuickItem *firstSet = quick::find(item("settingRow0"), QStringLiteral("setButton"));
    ASSERT_TRUE(a11y::tabTo(*window, firstSet));
    EXPECT_TRUE(quick::waitUntil([&] { return inView(firstSet); }));
}
TEST_F(SettingsViews, TheLanguageRowSwitchesTheScreensAtOnceAndKeepsTheChoice)
{
    // The locale is given, not read from the machine, so "the system's language" is Chinese
    // wherever the test runs. The service must be in language before showSettings(), as the
    // controller receives the pointer when it is built.
    AppLanguage service(&account.preferences, QLocale(QStringLiteral("zh_CN")));
    language = &service;
    ui.followLanguage(service);
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    QQuickItem *box = item("languageBox");
    ASSERT_TRUE(quick::shown(box));
    // Nothing is stored yet, so the box stands on its first entry, which follows the system.
    EXPECT_EQ(box->property("currentIndex").toInt(), 0);
    EXPECT_EQ(box->property("count").toInt(), 4);
    EXPECT_EQ(quick::textOf(item("settingsTitle")), QStringLiteral("设置"));

    // A choice as the list makes it: the texts on screen and the names read out change at once.
    const auto choose = [&](int index) {
        // Setting the index from code does not emit activated, which the box sends for a user's
        // choice. Both steps are needed to act as the list does.
        box->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
        QCoreApplication::processEvents();
    };
    choose(3);
    ASSERT_TRUE(quick::waitUntil([&] { return quick::textOf(item("settingsTitle")) == QStringLiteral("Settings"); }));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("logoutButton")).name, QStringLiteral("Sign out"));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("startWithSystemSwitch")).name, QStringLiteral("Start at sign-in"));
    EXPECT_EQ(box->property("displayText").toString(), QStringLiteral("English"));
    // The choice is stored as a language code, not as the index in the box or the name it
    // displays.
    EXPECT_EQ(account.preferences.getString(AppLanguage::kPreferenceKey), QStringLiteral("en"));

    choose(2);
    ASSERT_TRUE(quick::waitUntil([&] { return quick::textOf(item("settingsTitle")) == QStringLiteral("設定"); }));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("logoutButton")).name, QStringLiteral("登出"));

    // Back to the system's language, here the source: the texts as written, nothing stored.
    choose(0);
    ASSERT_TRUE(quick::waitUntil([&] { return quick::textOf(item("settingsTitle")) == QStringLiteral("设置"); }));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("logoutButton")).name, QStringLiteral("退出登录"));
    // The key is removed, not set to the system's present language, so the choice goes on meaning
    // "follow the system".
    EXPECT_FALSE(account.preferences.containsKey(AppLanguage::kPreferenceKey));
}

TEST_F(SettingsViews, WithoutALanguageServiceTheRowIsNotShown)
{
    ASSERT_TRUE(account.config.initialize());
    showSettings();
    // language is still null here, so the controller was built without a service, and the row has
    // nothing it could switch.
    EXPECT_FALSE(quick::shown(item("languageSection")));
}
} // namespace
