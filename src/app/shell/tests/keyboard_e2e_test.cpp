// The whole program driven by the keyboard alone: no pointer, and nothing called on the
// screens' controllers, which are only read to know when a step has ended.

#include "accessibility_tree.h"
#include "account_harness.h"
#include "account_sandbox_process.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/controller_registry.h"
#include "sandboxed_program.h"

#include <gtest/gtest.h>

namespace
{
QQuickItem *inputOf(QQuickItem *field) { return field ? field->property("input").value<QQuickItem *>() : nullptr; }

TEST(KeyboardOnly, SignsInStartsTheProxyOpensTheNodeListAndComesBack)
{
    SandboxedProgram started;
    ASSERT_NO_FATAL_FAILURE(started.start());
    Program &program = started.program;
    ProgramSession &session = *started.session;
    QQuickWindow &window = *session.window;
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The login form opens in its first field: type, Tab, type, Enter.
    ASSERT_TRUE(session.reaches(QStringLiteral("/login")));
    ASSERT_TRUE(quick::settled(window));
    QQuickItem *email = inputOf(session.item("loginEmailField"));
    QQuickItem *password = inputOf(session.item("loginPasswordField"));
    ASSERT_TRUE(quick::waitUntil([&] { return email && email->hasActiveFocus(); }));
    a11y::type(window, AccountSandbox::kDemoEmail);
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(password->hasActiveFocus());
    a11y::type(window, AccountSandbox::kDemoPassword);
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(session.reaches(QStringLiteral("/home")));
    ASSERT_TRUE(quick::settled(window));
    auto *dashboard = program.application->ui().controllers().find<DashboardController>();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(quick::waitUntil(
        [&] { return !dashboard->isInitializing() && quick::shown(session.item("powerButton")); }, 20000));

    // Tab to the power button, Space: the development core starts, and the button says so.
    QQuickItem *power = session.item("powerButton");
    ASSERT_TRUE(a11y::tabTo(window, power));
    EXPECT_EQ(a11y::nodeOf(window, QStringLiteral("powerButton")).description, QStringLiteral("代理已停止"));
    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(quick::waitUntil([&] { return dashboard->isRunning(); }, 60000)) << session.story(*dashboard);
    ASSERT_TRUE(quick::waitUntil(
        [&] { return a11y::nodeOf(window, QStringLiteral("powerButton")).description == QStringLiteral("代理运行中"); },
        20000))
        << session.story(*dashboard);
    EXPECT_EQ(a11y::nodeOf(window, QStringLiteral("powerButton")).name, QStringLiteral("点击停止"));

    // On to the node list with the selector's button, and back with Escape.
    ASSERT_TRUE(a11y::tabTo(window, session.item("nodeForwardButton")));
    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(session.reaches(QStringLiteral("/nodes")));
    ASSERT_TRUE(quick::settled(window));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(session.item("nodesView")); }));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(session.reaches(QStringLiteral("/home")));
    ASSERT_TRUE(quick::settled(window));

    // The power button again, with Enter this time: the proxy stops.
    ASSERT_TRUE(quick::waitUntil([&] { return !dashboard->isStarting() && !dashboard->isStopping(); }, 20000));
    ASSERT_TRUE(a11y::tabTo(window, session.item("powerButton")));
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(quick::waitUntil([&] { return !dashboard->isRunning(); }, 30000)) << session.story(*dashboard);

    program.application->initializer().requestExit();
    ASSERT_TRUE(quick::waitUntil([&] { return !program.exits.empty(); }, 30000));
    EXPECT_FALSE(program.processes.childPid().has_value());
}
} // namespace
