#include "app/shell/main_window.h"
#include "program_harness.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <gtest/gtest.h>

namespace
{
TEST(ProgramInProcess, FromWelcomeToHomeThenHiddenToTheTrayAndEndedFromIt)
{
    Program program;
    runTask(program.application->start());

    QQuickWindow *window = program.application->ui().window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // 500 x 920 where the screen has room for it; the offscreen screen is 800 pixels high.
    EXPECT_EQ(window->size(), mainwindow::placementIn(window->screen()->availableGeometry()).size());
    EXPECT_EQ(window->width(), 500);
    EXPECT_EQ(window->maximumSize(), QSize(500, 920));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(program.application->ui().router().currentRoute(), QStringLiteral("/welcome"));
    ASSERT_TRUE(program.service.isInitialized()) << "the development core started with the program";
    EXPECT_TRUE(runTask(program.service.isCoreRunning()));

    // The tray is set up with the program's icon, tooltip and two-entry menu.
    EXPECT_EQ(program.trayFacility.toolTip, QStringLiteral("Tarvo"));
    EXPECT_TRUE(program.trayFacility.icon.endsWith(QStringLiteral("data/bundle/assets/icon/logo.ico")));
    // Readable as the tray reads it; the window and the program's other windows carry it too.
    EXPECT_TRUE(QIcon(program.trayFacility.icon).availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(window->icon().availableSizes().contains(QSize(16, 16)));
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), window->icon().cacheKey());
    ASSERT_EQ(program.trayFacility.menu.size(), 3U);
    EXPECT_EQ(program.trayFacility.menu[0].label, QStringLiteral("显示窗口"));
    EXPECT_TRUE(program.trayFacility.menu[1].separator);
    EXPECT_EQ(program.trayFacility.menu[2].label, QStringLiteral("退出"));
    const QStringList trayCalls = program.trayFacility.calls;
    EXPECT_TRUE(program.tray.initialize());
    EXPECT_EQ(program.trayFacility.calls, trayCalls) << "a second initialize leaves the tray alone";

    const auto item = [&](const char *name) { return quick::find(*window, QString::fromLatin1(name)); };
    // This program runs without the account service: the welcome screen's checks do not run
    // (the sign-in path is tested with the sandbox), so the test moves on to home itself.
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("welcomeSpinner")); }));
    ASSERT_TRUE(quick::settled(*window));
    ASSERT_TRUE(program.application->ui().router().replaceAll(Router::kHome));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::textOf(item("homeTitle")) == QStringLiteral("首页"); }));
    ASSERT_TRUE(quick::settled(*window));
    EXPECT_EQ(program.application->ui().router().stack(), QStringList { QStringLiteral("/home") });

    // Closing hides the window; the program and its core go on.
    quick::click(*window, item("closeButton"));
    ASSERT_TRUE(quick::waitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(runTask(program.service.isCoreRunning()));
    EXPECT_TRUE(program.exits.empty());

    // A left click on the tray icon brings it back; so does "显示窗口".
    program.trayFacility.leftClick();
    ASSERT_TRUE(quick::waitUntil([&] { return window->isVisible(); }));
    window->hide();
    program.trayFacility.choose(QStringLiteral("显示窗口"));
    ASSERT_TRUE(quick::waitUntil([&] { return window->isVisible(); }));
    program.trayFacility.rightClick();
    EXPECT_EQ(program.trayFacility.menuPopups, 1);

    // "退出" ends the program through the shutdown sequence: proxy cleared, core stopped, exit 0.
    program.trayFacility.choose(QStringLiteral("退出"));
    ASSERT_TRUE(quick::waitUntil([&] { return !program.exits.empty(); }, 20000));
    EXPECT_EQ(program.exits, std::vector<int> { 0 });
    EXPECT_EQ(program.proxyPlatform.stops, 1);
    EXPECT_FALSE(program.service.isInitialized());
    EXPECT_TRUE(program.logged(QStringLiteral("应用程序清理完成，准备退出")));
    EXPECT_TRUE(program.logged(QStringLiteral("从托盘菜单退出应用")));
}
} // namespace
