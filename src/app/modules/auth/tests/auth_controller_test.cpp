/*
 * Runs a real AuthController against a sandboxed account service and judges it by what it leaves
 * in the router, dialogs, preferences, log and launcher. The fixture starts the api and puts the
 * router on the login route before a test body runs. Controllers are built in the bodies over
 * references into one harness, so two of them in a test share stored preferences but not form
 * texts. Sign-in and registration go on after the call returns, so their results are polled for
 * with a time limit.
 */
#include "app/modules/auth/controllers/auth_controller.h"
#include "screen_harness.h"

#include <gtest/gtest.h>

namespace
{
const QString kLoginPath = QStringLiteral("/api/client/v3/login");

struct Auth : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(h.sandbox.startError().isEmpty()) << h.sandbox.startError().toStdString();
        runTask(h.account.api.initialize());
        h.router.replaceAll(Router::kLogin);
    }
    AuthController::Services services()
    {
        // The initialisers follow the declaration order in Services, so a member added or moved
        // there has to be matched here. The references point into h, which as a fixture member
        // outlives controllers local to a test body.
        return { h.router, h.dialogs, h.account.logger, h.account.api, h.account.preferences, h.account.config,
            h.launcher };
    }
    void fillLogin(AuthController &controller, const QString &email, const QString &password)
    {
        controller.setLoginEmail(email);
        controller.setLoginPassword(password);
    }
    // Presses "登录" and waits until the attempt has ended.
    void login(AuthController &controller)
    {
        controller.login();
        // The wait means something only if login() has raised loggingIn before it returns;
        // otherwise the condition holds at once. A failed ASSERT leaves this helper, not the
        // calling test.
        ASSERT_TRUE(quick::waitUntil([&] { return !controller.loggingIn(); }, 15000));
    }

    ScreenHarness h;
};

TEST_F(Auth, FieldsAnswerTheirMessagesOnlyForBadValues)
{
    AuthController c(services());
    struct Case {
        QString got;
        const char *expected;
    };
    // The rows sit on the edges of the rules: five characters are refused and six accepted, as
    // kMinPasswordLength is 6. An empty confirmation gets its own message although it also differs
    // from the password, and a leading space makes a confirmation differ, so it is compared
    // untrimmed.
    const Case cases[] = {
        { c.validateUsername(QString()), "请输入用户名" },
        { c.validateUsername(QStringLiteral("a")), "" },
        { c.validateLoginPassword(QString()), "请输入密码" },
        { c.validateLoginPassword(QStringLiteral("1")), "" },
        { c.validateRegisterPassword(QString()), "请输入密码" },
        { c.validateRegisterPassword(QStringLiteral("12345")), "密码长度不能少于6位" },
        { c.validateRegisterPassword(QStringLiteral("123456")), "" },
        { c.validateConfirmPassword(QString(), QStringLiteral("123456")), "请确认密码" },
        { c.validateConfirmPassword(QStringLiteral(" 123456"), QStringLiteral("123456")), "两次输入的密码不一致" },
        { c.validateConfirmPassword(QStringLiteral("123456"), QStringLiteral("123456")), "" },
    };
    for (const Case &row : cases) {
        EXPECT_EQ(row.got, QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(AuthController::nameFromEmail(QStringLiteral("ann@x.invalid")), QStringLiteral("ann"));
    EXPECT_EQ(AuthController::nameFromEmail(QStringLiteral("plainname")), QStringLiteral("plainname"));
    EXPECT_EQ(AuthController::nameFromEmail(QStringLiteral("a@b@c")), QStringLiteral("a"));

    // An invalid form sends nothing.
    c.login();
    // Both forms are still blank, so validation stops both calls and neither flag may stay raised.
    // The hit count covers the login path alone.
    c.registerAccount();
    EXPECT_FALSE(c.loggingIn());
    EXPECT_FALSE(c.registering());
    EXPECT_EQ(h.sandbox.hits(kLoginPath), 0);
}

TEST_F(Auth, SignInGoesHomeAndRememberMeFillsTheNextForm)
{
    AuthController first(services());
    first._initRememberMe();
    EXPECT_FALSE(first.rememberMe());
    // The e-mail goes in with a leading space and is expected in the preferences without it, so
    // this also covers trimming.
    fillLogin(first, QStringLiteral(" ") + AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword);
    first.setRememberMe(true);
    first.login();
    first.login(); // a second press while the first one runs
    // By the time the home route is reached the second press has had its chance to send, so a
    // single hit means it was ignored.
    ASSERT_TRUE(quick::waitUntil([&] { return h.router.currentRoute() == Router::kHome; }, 15000));
    EXPECT_EQ(h.sandbox.hits(kLoginPath), 1);
    EXPECT_FALSE(h.account.config.nodeList().empty());
    EXPECT_EQ(h.account.preferences.getString(QStringLiteral("email")), AccountSandbox::kDemoEmail);
    EXPECT_TRUE(h.account.filesContaining({ AccountSandbox::kDemoPassword }).isEmpty())
        << "the remembered password is stored protected and never logged";

    // A second controller has none of the first one's texts, so what it shows comes from the
    // stored preferences. The password must read back in full although no file holds it in plain
    // text.
    AuthController next(services());
    next._initRememberMe();
    EXPECT_TRUE(next.rememberMe());
    EXPECT_EQ(next.loginEmail(), AccountSandbox::kDemoEmail);
    EXPECT_EQ(next.loginPassword(), AccountSandbox::kDemoPassword);
}

TEST_F(Auth, RememberMeOffClearsThePrefillBeforeTheRequestAndAWrongPasswordShowsTheServiceText)
{
    h.account.preferences.setBool(QStringLiteral("remember_me"), true);
    h.account.preferences.setString(QStringLiteral("email"), QStringLiteral("old@kelmar.invalid"));
    h.account.preferences.setString(QStringLiteral("user_password"), QStringLiteral("old-secret"));
    AuthController controller(services());
    controller._initRememberMe();
    ASSERT_TRUE(controller.rememberMe());
    controller.setRememberMe(false);
    fillLogin(controller, AccountSandbox::kDemoEmail, QStringLiteral("wrong-password"));
    login(controller);
    // The sign-in failed, yet the stored e-mail and password are gone: clearing them does not
    // depend on the service accepting the login.
    EXPECT_FALSE(h.account.preferences.containsKey(QStringLiteral("email")));
    EXPECT_FALSE(h.account.preferences.containsKey(QStringLiteral("user_password")));
    EXPECT_EQ(h.account.preferences.getBool(QStringLiteral("remember_me")), false);
    ASSERT_TRUE(quick::waitUntil([&] { return !h.seen.isEmpty(); }));
    EXPECT_EQ(h.dialogTexts(), QStringList { QStringLiteral("错误|邮箱或密码错误") });
    EXPECT_EQ(h.router.currentRoute(), Router::kLogin);

    // Remember-me on with no stored e-mail leaves a new form empty.
    h.account.preferences.setBool(QStringLiteral("remember_me"), true);
    // The attempt above removed the stored e-mail, so the flag now stands alone, and the
    // controller treats that as not remembered.
    AuthController empty(services());
    empty._initRememberMe();
    EXPECT_FALSE(empty.rememberMe());
    EXPECT_TRUE(empty.loginEmail().isEmpty());
}

// The protected store refuses the password: the log says so instead of claiming it saved.
TEST_F(Auth, ARememberedLoginTheStoreRefusesIsLoggedAsAFailure)
{
    h.account.protectionRefused = true;
    AuthController controller(services());
    // The wrong password makes the sign-in fail in both rounds, so the log lines show that the
    // outcome of saving is reported whether or not the login succeeds.
    fillLogin(controller, AccountSandbox::kDemoEmail, QStringLiteral("wrong-password"));
    controller.setRememberMe(true);
    login(controller);
    EXPECT_FALSE(h.account.logged(LogType::app, QStringLiteral("已保存登录信息")));
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("保存登录信息失败: ") + AccountSandbox::kDemoEmail));
    EXPECT_FALSE(h.account.preferences.containsKey(QStringLiteral("user_password")));

    h.account.protectionRefused = false;
    login(controller);
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("已保存登录信息: ") + AccountSandbox::kDemoEmail));
}

TEST_F(Auth, ANodeListFailureDoesNotStopTheLogin)
{
    // The fault sits on the node list path only, so the sign-in request itself still succeeds.
    h.sandbox.addFault(
        Json { { "path", "/api/client/v4/nodes" }, { "ret0", true }, { "msg", "节点维护中" }, { "times", 50 } });
    AuthController controller(services());
    fillLogin(controller, AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword);
    controller.login();
    ASSERT_TRUE(quick::waitUntil([&] { return h.router.currentRoute() == Router::kHome; }, 15000));
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("获取节点列表失败，但不影响登录流程")));
    EXPECT_TRUE(h.seen.isEmpty());
}

TEST_F(Auth, RegistrationConfirmsAndCarriesTheEmailBackToTheLoginForm)
{
    h.router.push(Router::kRegister);
    AuthController controller(services());
    // This text has to survive the registration: only the e-mail is carried over to the login
    // form.
    controller.setLoginPassword(QStringLiteral("typed-before"));
    controller.setRegisterEmail(QStringLiteral("new@kelmar.invalid"));
    controller.setRegisterPassword(QStringLiteral("secret6"));
    controller.setRegisterConfirmPassword(QStringLiteral("secret6"));
    controller.registerAccount();
    ASSERT_TRUE(quick::waitUntil([&] { return !controller.registering(); }, 15000));
    EXPECT_EQ(h.dialogTexts(), QStringList { QStringLiteral("成功|您的账号已注册成功，请登录") });
    EXPECT_EQ(h.seen.first().confirmText, QStringLiteral("去登录"));
    EXPECT_EQ(h.seen.first().cancelText, QStringLiteral("取消"));
    EXPECT_EQ(h.router.stack(), QStringList { Router::kLogin });
    EXPECT_EQ(controller.loginEmail(), QStringLiteral("new@kelmar.invalid"));
    EXPECT_EQ(controller.loginPassword(), QStringLiteral("typed-before"));

    // The service's refusal (an address without "@") reaches the dialog.
    h.seen.clear();
    h.router.push(Router::kRegister);
    // Only the e-mail is replaced. The controller still holds both "secret6" texts, whose seven
    // characters pass validation, so the form gets as far as the service.
    controller.setRegisterEmail(QStringLiteral("plainname"));
    controller.registerAccount();
    ASSERT_TRUE(quick::waitUntil([&] { return !controller.registering() && !h.seen.isEmpty(); }, 15000));
    EXPECT_EQ(h.dialogTexts(), QStringList { QStringLiteral("错误|邮箱格式不正确") });
    EXPECT_EQ(h.router.currentRoute(), Router::kRegister);
}

TEST_F(Auth, ForgotPasswordOpensTheResetPageOnceTheSystemConfigurationArrived)
{
    AuthController controller(services());
    controller.forgotPassword();
    ASSERT_TRUE(quick::waitUntil([&] { return !h.seen.isEmpty(); }));
    EXPECT_EQ(h.dialogTexts(), QStringList { QStringLiteral("错误|无法获取重置密码链接，请联系客服") });
    EXPECT_TRUE(h.launcher.launched.isEmpty());

    runTask(h.account.api.fetchSysConfig());
    controller.forgotPassword();
    // Nothing is waited for, so the launch has to happen inside forgotPassword(). The ASSERT also
    // guards first(), which needs a list that is not empty.
    ASSERT_EQ(h.launcher.launched.size(), 1);
    EXPECT_TRUE(h.launcher.launched.first().startsWith(h.sandbox.httpUrl()));
    EXPECT_TRUE(h.launcher.launched.first().endsWith(QStringLiteral("/pages/reset")));
}
} // namespace
