/*
 * Drives signing in through the program's own window, with an AccountSandbox behind it, over three
 * starts of one Program. The first start types the credentials and ticks the remember box, the
 * second has lost its token and must offer the form filled in, the third must skip the form. Each
 * stage relies on what the one before left stored, so their order matters. The log folder is
 * searched last for the password.
 */
#include "account_harness.h"
#include "account_sandbox_process.h"
#include "app/modules/auth/controllers/auth_controller.h"
#include "app/routes/controller_registry.h"
#include "program_harness.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace
{
// The names of the files below `directory` that contain `secret`.
QStringList filesHolding(const QString &directory, const QString &secret)
{
    // The secret is compared as UTF-8 bytes against whole files. A file that cannot be opened is
    // passed over, so an empty list also results when nothing was readable.
    QStringList found;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8())) {
            found.append(file.fileName());
        }
    }
    return found;
}

class SignIn : public ::testing::Test
{
protected:
    QQuickWindow &start()
    {
        runTask(program.application->start());
        QQuickWindow *window = program.application->ui().window();
        // EXPECT rather than ASSERT: a fatal googletest assertion returns without a value, which a
        // function returning a reference cannot do.
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return *window;
    }
    bool reaches(const QString &route)
    {
        return quick::waitUntil([&] { return program.application->ui().router().currentRoute() == route; }, 20000);
    }

    // Declared before program, which is configured from it: the sandbox is therefore built first
    // and destroyed last.
    AccountSandbox sandbox;
    Program program { allSandbox(sandbox) };
};

TEST_F(SignIn, FromWelcomeThroughTheLoginFormToHomeThenRememberedAndThenStraightHome)
{
    ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
    {
        QQuickWindow &window = start();
        ASSERT_TRUE(reaches(QStringLiteral("/login"))) << "no stored login: the welcome screen hands over";
        ASSERT_TRUE(quick::settled(window));
        // Empty, the field's name is its placeholder.
        EXPECT_FALSE(quick::shown(
            quick::find(quick::find(window, QStringLiteral("loginEmailField")), QStringLiteral("fieldLabel"))));
        ASSERT_TRUE(quick::typeInto(
            window, quick::find(window, QStringLiteral("loginEmailField")), AccountSandbox::kDemoEmail));
        ASSERT_TRUE(quick::typeInto(
            window, quick::find(window, QStringLiteral("loginPasswordField")), AccountSandbox::kDemoPassword));
        QQuickItem *remember = quick::find(window, QStringLiteral("rememberMeBox"));
        ASSERT_NE(remember, nullptr);
        // A click toggles the box, so one that is already ticked is left alone.
        if (!remember->property("checked").toBool()) {
            quick::click(window, remember);
        }
        quick::click(window, quick::find(window, QStringLiteral("loginButton")));
        ASSERT_TRUE(reaches(QStringLiteral("/home")));
        ASSERT_TRUE(quick::settled(window));
        EXPECT_TRUE(program.config.isLoggedIn());
    }

    // The token is gone (expired on the server, say): the next start shows the form filled in.
    ASSERT_TRUE(program.preferences.remove(QStringLiteral("token")));
    // The login held in the config is dropped along with the stored token; the email and password
    // have to survive, as the form is checked for them below.
    program.config.clearLoginInfo();
    program.restart();
    {
        QQuickWindow &window = start();
        ASSERT_TRUE(reaches(QStringLiteral("/login")));
        ASSERT_TRUE(quick::settled(window));
        auto *auth = program.application->ui().controllers().find<AuthController>();
        ASSERT_NE(auth, nullptr);
        // The email is waited for, not read once, as it need not be there yet when the route
        // changes.
        ASSERT_TRUE(quick::waitUntil([&] { return auth->loginEmail() == AccountSandbox::kDemoEmail; }));
        EXPECT_EQ(quick::textOf(quick::find(window, QStringLiteral("loginEmailField"))), AccountSandbox::kDemoEmail);
        // Filled in, each field still shows what it holds.
        for (const auto &[field, label] :
            { std::pair { "loginEmailField", "用户名" }, std::pair { "loginPasswordField", "密码" } }) {
            QQuickItem *name
                = quick::find(quick::find(window, QString::fromLatin1(field)), QStringLiteral("fieldLabel"));
            EXPECT_TRUE(quick::shown(name)) << field;
            EXPECT_EQ(quick::textOf(name), QString::fromUtf8(label)) << field;
        }
        EXPECT_EQ(auth->loginPassword(), AccountSandbox::kDemoPassword);
        EXPECT_TRUE(auth->rememberMe());
        // Nothing is typed this time: the remembered credentials alone must be enough to sign in.
        quick::click(window, quick::find(window, QStringLiteral("loginButton")));
        ASSERT_TRUE(reaches(QStringLiteral("/home")));
        ASSERT_TRUE(quick::settled(window));
    }

    // With a valid stored token the next start goes straight to the home screen.
    program.restart();
    start();
    ASSERT_TRUE(reaches(QStringLiteral("/home")));

    EXPECT_TRUE(filesHolding(program.paths.logPath(), AccountSandbox::kDemoPassword).isEmpty())
        << "no log file holds the password";
}
} // namespace
