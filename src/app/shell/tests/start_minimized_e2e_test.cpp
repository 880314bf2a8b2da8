// The start at sign-in, with the argument the start-with-the-system entry passes: the program
// comes up in the tray and runs its whole start-up (the core, the remembered account, the
// dashboard's first load) without a window until the user asks for it.

#include "sandboxed_program.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProgramStartedWithTheSystem, RunsItsStartUpInTheTrayAndShowsTheWindowOnlyWhenAsked)
{
    SandboxedProgram started;
    ASSERT_NO_FATAL_FAILURE(started.start());
    ASSERT_NE(started.session->signIn(), nullptr);

    started.program.launch
        = LaunchArguments::parse({ QStringLiteral("kelmar"), QString::fromLatin1(LaunchArguments::kMinimized) });
    started.program.restart();
    runTask(started.program.application->start());
    const ProgramSession session(started.program);
    ASSERT_NE(session.window, nullptr);
    ASSERT_TRUE(session.reaches(Router::kHome)) << "signed in with the remembered account";
    auto *dashboard = started.program.application->ui().controllers().find<DashboardController>();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(quick::waitUntil([&] { return !dashboard->isInitializing(); }, 20000))
        << "the dashboard loads without a frame on screen";
    EXPECT_FALSE(session.window->isVisible());
    EXPECT_TRUE(started.program.tray.isInitialized());
    EXPECT_TRUE(runTask(started.program.service.isCoreRunning()));
    EXPECT_TRUE(started.program.logged(QStringLiteral("随系统启动: 在托盘中运行，不显示窗口")));

    // A click on the tray icon opens the window, on the dashboard it loaded.
    started.program.trayFacility.leftClick();
    ASSERT_TRUE(quick::waitUntil([&] { return session.window->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(session.window));
    EXPECT_TRUE(quick::waitUntil([&] { return quick::shown(session.item("powerButtonArea")); }));
}
} // namespace
