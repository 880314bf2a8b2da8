/*
 * Checks what AccountLinks does with a page address: open it, add the stored credentials to it, or
 * tell the user that it did not open. The fixture supplies fake preferences, a launcher that
 * records the addresses it is given, and two callbacks collecting log lines and notices. The tests
 * call open and then compare these records.
 */
#include "app/modules/dashboard/controllers/account_links.h"
#include "fake_task_services.h"
#include "recording_launcher.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
class AccountLinksTest : public ::testing::Test
{
protected:
    void open(const std::optional<QString> &address, bool withAuth)
    {
        links.open(
            QStringLiteral("点击了页面"), address, withAuth, QStringLiteral("页面"), QStringLiteral("链接未找到"));
    }
    void storeCredentials()
    {
        world.preferences.setString(QStringLiteral("user_email"), QStringLiteral("someone@kelmar.invalid"));
        // Appended unencoded, the & would begin another parameter and the # a fragment, so this
        // value shows whether encoding takes place.
        world.preferences.setString(QStringLiteral("user_password"), QStringLiteral("a&b#c"));
    }

    FakeTaskWorld world;
    RecordingLauncher launcher;
    QStringList log;
    std::vector<std::pair<QString, QString>> notices;
    // Declared last because it is built from the members above, and its callbacks write to log and
    // notices, which must exist before it and outlive it.
    AccountLinks links { world.preferences, launcher, [this](const QString &line) { log << line; },
        [this](const QString &title, const QString &message) { notices.emplace_back(title, message); } };
};
} // namespace

TEST_F(AccountLinksTest, AMissingPageIsToldAndARefusedOneSaysItCouldNotOpen)
{
    // An absent address and an empty one must give the same notice.
    for (const std::optional<QString> &address : { std::optional<QString>(), std::optional(QString()) }) {
        notices.clear();
        open(address, true);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::pair(QStringLiteral("页面"), QStringLiteral("链接未找到")));
    }
    EXPECT_TRUE(launcher.opened.empty());

    notices.clear();
    // Credentials are stored before the refused link is tried; otherwise their absence from its
    // log line would prove nothing.
    storeCredentials();
    open(QStringLiteral("file:///etc/passwd"), true);
    EXPECT_TRUE(launcher.opened.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::pair(QStringLiteral("打开失败"), QStringLiteral("无法打开链接")));
    EXPECT_EQ(log.last(), QStringLiteral("无法打开链接: file:///etc/passwd")) << "a refused scheme carries nothing";
}

TEST_F(AccountLinksTest, CredentialsGoToSignedInWebPagesOnlyAndNeverIntoTheLog)
{
    open(QStringLiteral("https://panel.invalid/buy"), true);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_FALSE(launcher.opened[0].hasQuery()) << "nothing stored, nothing appended";

    storeCredentials();
    open(QStringLiteral("mailto:help@kelmar.invalid"), true);
    open(QStringLiteral("https://panel.invalid/guide"), false);
    open(QStringLiteral("https://panel.invalid/buy"), true);
    // Four includes the page opened before anything was stored; indexes 1 to 3 follow the calls
    // above.
    ASSERT_EQ(launcher.opened.size(), 4u);
    EXPECT_FALSE(launcher.opened[1].hasQuery()) << "a mail link";
    EXPECT_FALSE(launcher.opened[2].hasQuery()) << "a page that needs no sign-in";
    EXPECT_EQ(launcher.opened[3].toEncoded(),
        QByteArray("https://panel.invalid/buy?email=someone%40kelmar.invalid&password=a%26b%23c"));
    EXPECT_TRUE(log.contains(QStringLiteral("正在打开链接(带认证参数)")));
    // The launcher received the query, but the log line must stop at the bare address.
    EXPECT_EQ(log.last(), QStringLiteral("正在打开链接: https://panel.invalid/buy"));
    for (const QString &line : log) {
        EXPECT_FALSE(line.contains(QStringLiteral("password"))) << line.toStdString();
    }
}
