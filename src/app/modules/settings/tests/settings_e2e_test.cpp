// The settings tab in the whole program, in-process, against the account sandbox: the home
// route registers its controller, and logout ends it and returns to the login form.

#include "account_harness.h"
#include "account_sandbox_process.h"
#include "app/modules/settings/controllers/settings_controller.h"
#include "app/routes/controller_registry.h"
#include "program_harness.h"

#include <gtest/gtest.h>

namespace
{
// Googletest builds a new fixture for each test, so request counts and injected faults never carry
// over from one test to the next.
class SettingsInProgram : public ::testing::Test
{
protected:
    // Polls the router with a limit of 20000 instead of the helper's default and returns false on
    // timeout, so callers have to assert the result.
    bool reaches(const QString &route)
    {
        return quick::waitUntil([&] { return program.application->ui().router().currentRoute() == route; }, 20000);
    }
    // A failed ASSERT returns from this helper only; the streamed name tells which button was not
    // on screen.
    void press(QQuickWindow &window, const char *name)
    {
        QQuickItem *item = quick::find(window, QString::fromUtf8(name));
        ASSERT_TRUE(quick::shown(item)) << name;
        quick::click(window, item);
    }
    // Starts the program on a window tall enough for the whole settings tab and signs in.
    void startSignedIn(QQuickWindow *&window)
    {
        // Checked before anything else: without a running sandbox every later step would fail with
        // a less telling message.
        ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
        runTask(program.application->start());
        window = program.application->ui().window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->resize(window->width(), 1400);
        // A fatal failure inside signIn only leaves signIn, so this wrapper is what stops the
        // set-up here as well.
        ASSERT_NO_FATAL_FAILURE(signIn(*window));
    }

    // Waits for the login route first, so it serves both right after the start and after a logout.
    void signIn(QQuickWindow &window)
    {
        ASSERT_TRUE(reaches(Router::kLogin));
        ASSERT_TRUE(quick::settled(window));
        ASSERT_TRUE(quick::typeInto(
            window, quick::find(window, QStringLiteral("loginEmailField")), AccountSandbox::kDemoEmail));
        ASSERT_TRUE(quick::typeInto(
            window, quick::find(window, QStringLiteral("loginPasswordField")), AccountSandbox::kDemoPassword));
        press(window, "loginButton");
        ASSERT_TRUE(reaches(Router::kHome));
        ASSERT_TRUE(quick::settled(window));
    }

    // Declared before program, whose initializer uses it; members are destroyed in reverse, so the
    // sandbox also outlives the program.
    AccountSandbox sandbox;
    Program program { allSandbox(sandbox) };
};

TEST_F(SettingsInProgram, TheTabShowsTheStoredPortsAndLogoutEndsItsController)
{
    QQuickWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));

    ControllerRegistry &controllers = program.application->ui().controllers();
    press(*window, "homeTab2");
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(quick::find(*window, QStringLiteral("settingsTab"))); }));
    // QPointer turns null when the controller is deleted, which is how the end of its life is
    // observed after the logout.
    QPointer<SettingsController> first = controllers.find<SettingsController>();
    ASSERT_FALSE(first.isNull());
    const QString mixed = QString::number(program.config.config().mixedPort.value());
    // The pointer is tested inside the condition because the controller could go away while the
    // wait runs the event loop.
    ASSERT_TRUE(quick::waitUntil([&] { return first && first->mixedPortText() == mixed; }));
    EXPECT_EQ(first->proxyAddresses().value(0), QStringLiteral("http 127.0.0.1:") + mixed);

    press(*window, "logoutButton");
    ASSERT_TRUE(
        quick::waitUntil([&] { return quick::shown(quick::find(*window, QStringLiteral("dialogAcceptButton"))); }));
    ASSERT_TRUE(quick::settled(*window));
    QTest::qWait(300);
    press(*window, "dialogAcceptButton");
    ASSERT_TRUE(reaches(Router::kLogin));
    // Exactly one request: a logout that succeeds is not sent again.
    EXPECT_EQ(sandbox.hits(QStringLiteral("/api/client/v3/logout")), 1);
    EXPECT_FALSE(program.config.isLoggedIn());
    EXPECT_FALSE(program.preferences.containsKey(QStringLiteral("token")));
    // Waited for, not tested at once, because the deletion may come later than the route change.
    ASSERT_TRUE(quick::waitUntil([&] { return first.isNull(); })) << "leaving the home route ends the controller";
    EXPECT_FALSE(controllers.isBuilt(QStringLiteral("SettingsController")));

    // The next login builds a fresh one.
    signIn(*window);
    press(*window, "homeTab2");
    ASSERT_TRUE(quick::waitUntil([&] { return controllers.isBuilt(QStringLiteral("SettingsController")); }));
}

// The logout request fails on every server: the screen returns to the login form, and the next
// start of the program finds nobody signed in.
TEST_F(SettingsInProgram, AFailedLogoutRequestStillLeavesNobodySignedInAfterARestart)
{
    QQuickWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
    ASSERT_TRUE(program.preferences.containsKey(QStringLiteral("token")));

    // The count of 100 keeps the fault active through repeated attempts, so no retry can succeed.
    sandbox.addFault(Json { { "path", "/api/client/v3/logout" }, { "status", 500 }, { "times", 100 } });
    press(*window, "homeTab2");
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(quick::find(*window, QStringLiteral("settingsTab"))); }));
    press(*window, "logoutButton");
    ASSERT_TRUE(
        quick::waitUntil([&] { return quick::shown(quick::find(*window, QStringLiteral("dialogAcceptButton"))); }));
    ASSERT_TRUE(quick::settled(*window));
    QTest::qWait(300);
    press(*window, "dialogAcceptButton");
    ASSERT_TRUE(reaches(Router::kLogin));
    EXPECT_TRUE(program.logged(QStringLiteral("登出过程中发生错误")));

    program.restart();
    // After restart() the application has to be started again; the window pointer from before is
    // not used any more.
    runTask(program.application->start());
    ASSERT_TRUE(reaches(Router::kLogin));
    for (const char *key : { "token", "user_email", "user_password" }) {
        EXPECT_FALSE(program.preferences.containsKey(QString::fromLatin1(key))) << key;
    }
    // Only a lower bound, since the test does not fix how many attempts a failing logout makes.
    EXPECT_GE(sandbox.hits(QStringLiteral("/api/client/v3/logout")), 1);
}
} // namespace
