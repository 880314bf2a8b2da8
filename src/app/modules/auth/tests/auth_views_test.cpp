// The login and registration screens in the real window, offscreen, over a real AuthController:
// what a screen reader reads of them and what the keyboard does there. Nothing here is ever
// submitted with valid fields, so no request leaves.

#include "accessibility_tree.h"
#include "account_harness.h"
#include "app/modules/auth/controllers/auth_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/shell_ui.h"
#include "recording_launcher.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

namespace
{
class AuthViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.controllers().lazyPut<AuthController>([this]() -> AuthController * {
            controller = new AuthController(AuthController::Services { ui.router(), ui.dialogs(), account.logger,
                account.api, account.preferences, account.config, launcher });
            return controller;
        });
        window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // As the program comes to it: from the welcome screen.
        ASSERT_TRUE(ui.router().replaceAll(Router::kWelcome));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("welcomeView")); }));
        ASSERT_TRUE(quick::settled(*window));
        ASSERT_TRUE(ui.router().replaceAll(Router::kLogin));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("loginView")); }));
        ASSERT_TRUE(quick::settled(*window));
        ASSERT_NE(controller, nullptr);
    }

    QQuickItem *item(const char *name) { return quick::find(*window, QString::fromUtf8(name)); }
    QQuickItem *input(const char *field) { return item(field)->property("input").value<QQuickItem *>(); }
    QString errorOf(const char *field)
    {
        QQuickItem *error = quick::find(item(field), QStringLiteral("fieldError"));
        return quick::shown(error) ? quick::textOf(error) : QString();
    }

    AccountClient account { QStringList(8, QStringLiteral("http://127.0.0.1:9")) };
    RecordingLauncher launcher;
    ShellUi ui { account.logger, account.dialogClock };
    QQuickWindow *window = nullptr;
    AuthController *controller = nullptr;
};

// The form opens in its first field; every control is named, Tab stops on each with the mark,
// Space ticks "记住我", and Enter in a field submits the form, which checks its fields.
TEST_F(AuthViews, TheLoginFormIsNamedReachedByTabAndSubmittedWithEnter)
{
    ASSERT_TRUE(quick::waitUntil([this] { return input("loginEmailField")->hasActiveFocus(); }));
    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    a11y::expectNames(*window,
        { { "loginPasswordToggle", "显示或隐藏密码" }, { "rememberMeBox", "记住我" },
            { "forgotPasswordButton", "忘记密码?" }, { "loginButton", "登录" }, { "goRegisterButton", "注册" },
            { "closeButton", "关闭" }, { "minimiseButton", "最小化" } });
    const a11y::TabWalk walk = a11y::tabAround(*window);
    a11y::expectEveryStopReachedAndMarked(walk);
    EXPECT_EQ(a11y::listed(walk.order), "密码\n显示或隐藏密码\n记住我\n忘记密码?\n登录\n注册\n最小化\n关闭\n用户名")
        << "reading order, on from the first field and round";

    const bool remembered = controller->rememberMe();
    ASSERT_TRUE(a11y::tabTo(*window, item("rememberMeBox")));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_NE(controller->rememberMe(), remembered);

    ASSERT_TRUE(a11y::tabTo(*window, input("loginPasswordField")));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(errorOf("loginEmailField"), QStringLiteral("请输入用户名"));
    EXPECT_EQ(errorOf("loginPasswordField"), QStringLiteral("请输入密码"));
    EXPECT_FALSE(controller->loggingIn());
}

// Reached from the login form with the keyboard, the registration form opens in its first
// field, is named and reached by Tab; Enter submits it and Escape goes back.
TEST_F(AuthViews, TheRegistrationFormIsNamedSubmittedWithEnterAndLeftWithEscape)
{
    ASSERT_TRUE(a11y::tabTo(*window, item("goRegisterButton")));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(quick::waitUntil([this] { return ui.router().currentRoute() == Router::kRegister; }));
    ASSERT_TRUE(quick::settled(*window));
    ASSERT_TRUE(quick::waitUntil([this] { return input("registerEmailField")->hasActiveFocus(); }));

    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    a11y::expectNames(*window,
        { { "registerBackButton", "返回" }, { "registerPasswordToggle", "显示或隐藏密码" },
            { "registerConfirmToggle", "显示或隐藏确认密码" }, { "registerButton", "注册" } });
    const a11y::TabWalk walk = a11y::tabAround(*window);
    a11y::expectEveryStopReachedAndMarked(walk);

    ASSERT_TRUE(a11y::tabTo(*window, input("registerConfirmField")));
    a11y::type(*window, QStringLiteral("abc"));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(errorOf("registerEmailField"), QStringLiteral("请输入用户名"));
    EXPECT_EQ(errorOf("registerPasswordField"), QStringLiteral("请输入密码"));
    EXPECT_EQ(errorOf("registerConfirmField"), QStringLiteral("两次输入的密码不一致"));
    EXPECT_FALSE(controller->registering());

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(quick::waitUntil([this] { return ui.router().currentRoute() == Router::kLogin; }));
}
} // namespace
