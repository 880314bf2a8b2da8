/*
 * Checks which addresses AccountLinks opens, when it adds the stored e-mail and password to them,
 * and what it logs and tells the user. The fixture replaces the browser with a recording launcher
 * and collects log lines and notices through callbacks, so a test can compare the exact URL handed
 * over with the exact text logged for it. Credentials are absent until a test stores them, which
 * lets one test look at both states.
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
    // The titles and messages are fixed here, so the tests vary just the address and whether the
    // page wants a sign-in.
    void open(const std::optional<QString> &address, bool withAuth)
    {
        links.open(
            QStringLiteral("点击了页面"), address, withAuth, QStringLiteral("页面"), QStringLiteral("链接未找到"));
    }
    void storeCredentials()
    {
        world.preferences.setString(QStringLiteral("user_email"), QStringLiteral("someone@kelmar.invalid"));
        // The `&` and `#` would end the value or start a fragment if they went into a query
        // unencoded, so this password shows whether encoding happens.
        world.preferences.setString(QStringLiteral("user_password"), QStringLiteral("a&b#c"));
    }

    FakeTaskWorld world;
    RecordingLauncher launcher;
    QStringList log;
    std::vector<std::pair<QString, QString>> notices;
    // Declared last because it is built from the members above, which therefore exist before it
    // and are destroyed after it.
    AccountLinks links { world.preferences, launcher, [this](const QString &line) { log << line; },
        [this](const QString &title, const QString &message) { notices.emplace_back(title, message); } };
};
} // namespace

TEST_F(AccountLinksTest, AMissingPageIsToldAndARefusedOneSaysItCouldNotOpen)
{
    // An absent address and an empty one get the same treatment: one notice made of the title and
    // message passed to open(), and nothing launched.
    for (const std::optional<QString> &address : { std::optional<QString>(), std::optional(QString()) }) {
        notices.clear();
        open(address, true);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::pair(QStringLiteral("页面"), QStringLiteral("链接未找到")));
    }
    EXPECT_TRUE(launcher.opened.empty());

    notices.clear();
    // Stored before the refused address is tried, so the log line below, which ends at the bare
    // address, shows that the credentials stayed off it.
    storeCredentials();
    open(QStringLiteral("file:///etc/passwd"), true);
    EXPECT_TRUE(launcher.opened.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::pair(QStringLiteral("打开失败"), QStringLiteral("无法打开链接")));
    EXPECT_EQ(log.last(), QStringLiteral("无法打开链接: file:///etc/passwd")) << "a refused scheme carries nothing";
}

TEST_F(AccountLinksTest, CredentialsGoToSignedInWebPagesOnlyAndNeverIntoTheLog)
{
    // Sign-in is asked for while no credentials are stored yet, so the page opens with its address
    // unchanged.
    open(QStringLiteral("https://panel.invalid/buy"), true);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_FALSE(launcher.opened[0].hasQuery()) << "nothing stored, nothing appended";

    storeCredentials();
    open(QStringLiteral("mailto:help@kelmar.invalid"), true);
    open(QStringLiteral("https://panel.invalid/guide"), false);
    open(QStringLiteral("https://panel.invalid/buy"), true);
    ASSERT_EQ(launcher.opened.size(), 4u);
    EXPECT_FALSE(launcher.opened[1].hasQuery()) << "a mail link";
    EXPECT_FALSE(launcher.opened[2].hasQuery()) << "a page that needs no sign-in";
    // Compared in encoded form, since the encoding is the point: `@` becomes %40, `&` %26 and `#`
    // %23.
    EXPECT_EQ(launcher.opened[3].toEncoded(),
        QByteArray("https://panel.invalid/buy?email=someone%40kelmar.invalid&password=a%26b%23c"));
    EXPECT_TRUE(log.contains(QStringLiteral("正在打开链接(带认证参数)")));
    // The page opened with a query, yet the logged address stops before it.
    EXPECT_EQ(log.last(), QStringLiteral("正在打开链接: https://panel.invalid/buy"));
    for (const QString &line : log) {
        EXPECT_FALSE(line.contains(QStringLiteral("password"))) << line.toStdString();
    }
}

// Where the address may come from a plain-HTTP reply, only an encrypted page may see the
// password; the rest open as they are, and a plain-HTTP page that would have had them says so.
TEST_F(AccountLinksTest, CredentialsAreAppendedToHttpsPagesOnly)
{
    // One address per row, with the exact bytes that should be launched and the log line expected
    // when the credentials are left off.
    struct Row {
        const char *name;
        QString address;
        bool withAuth;
        QByteArray opened;
        QString logged; // empty: no notice that the credentials were left off
    };
    const QString plain = QStringLiteral("链接不是 HTTPS，打开时不附带登录信息: ");
    const std::vector<Row> rows {
        { "https page", QStringLiteral("https://panel.invalid/buy"), true,
            "https://panel.invalid/buy?email=someone%40kelmar.invalid&password=a%26b%23c", {} },
        { "HTTPS in capitals", QStringLiteral("HTTPS://panel.invalid/buy"), true,
            "https://panel.invalid/buy?email=someone%40kelmar.invalid&password=a%26b%23c", {} },
        { "http page", QStringLiteral("http://panel.invalid/buy"), true, "http://panel.invalid/buy",
            plain + QStringLiteral("http://panel.invalid/buy") },
        { "http page with its own query", QStringLiteral("http://panel.invalid/aff?code=7"), true,
            "http://panel.invalid/aff?code=7", plain + QStringLiteral("http://panel.invalid/aff?code=7") },
        { "http page that needs no sign-in", QStringLiteral("http://panel.invalid/guide"), false,
            "http://panel.invalid/guide", {} },
    };
    storeCredentials();
    for (const Row &row : rows) {
        // Both recorders start empty for each row, so the single launch and the log lines belong
        // to this address.
        launcher.opened.clear();
        log.clear();
        open(row.address, row.withAuth);
        ASSERT_EQ(launcher.opened.size(), 1u) << row.name;
        EXPECT_EQ(launcher.opened[0].toEncoded(), row.opened) << row.name;
        // QStringList::contains() compares whole lines, so the notice has to end in the address
        // exactly as it was given, query included.
        EXPECT_EQ(log.contains(row.logged), !row.logged.isEmpty()) << row.name;
        // Ties the log to the URL: the line about authentication parameters appears exactly when
        // the launched address holds a password.
        EXPECT_EQ(log.contains(QStringLiteral("正在打开链接(带认证参数)")), row.opened.contains("password"))
            << row.name;
        for (const QString &line : log) {
            EXPECT_FALSE(line.contains(QStringLiteral("password"))) << row.name << ": " << line.toStdString();
        }
    }
}
