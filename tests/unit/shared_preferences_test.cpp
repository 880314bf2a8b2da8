/*
 * Checks the preference store and how it keeps secret values, on an INI file in a temporary
 * directory. The protector handed to open() sets the situation: a reversible one, one that fails,
 * one that relies on the file's permissions, or none, which leads to the system's key service. The
 * tests look at the raw file and its mode as well as at what the getters return. Some widen the
 * umask, a setting of the whole process, so that the store alone must narrow the file's mode.
 */
#include "app/core/app_logger.h"
#include "app/utils/shared_preferences_util.h"
#include "manual_clock.h"
#include "test_dirs.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Stands in for the system's protection: reversible, and visibly not the clear text.
class Rot13Protector final : public ValueProtector
{
public:
    // The prefix marks a value as protected, so that unprotect can tell it from clear text:
    // "hunter-secret" is stored as "rot:uhagre-frperg".
    std::optional<QString> protect(const QString &, const QString &value) override
    {
        return QStringLiteral("rot:") + rot(value);
    }
    // A value without the prefix is returned as it stands, which lets one that was stored in the
    // clear still be read. mid(4) drops the four characters of "rot:".
    std::optional<QString> unprotect(const QString &, const QString &stored) override
    {
        return stored.startsWith(QStringLiteral("rot:")) ? rot(stored.mid(4)) : stored;
    }
    // Its own inverse, since two shifts by 13 make 26, so protect and unprotect share it. For 't',
    // number 19 from 'a', (19 + 13) % 26 is 6, which is 'g'.
    static QString rot(QString text)
    {
        for (auto &ch : text) {
            // isLetter() is also true for letters outside ASCII, for which the arithmetic on 26
            // letters would give nonsense; they pass unchanged, as digits and punctuation do.
            if (ch.isLetter() && ch.unicode() < 128) {
                const char16_t base = ch.isUpper() ? u'A' : u'a';
                ch = QChar(static_cast<char16_t>(base + (ch.unicode() - base + 13) % 26));
            }
        }
        return text;
    }
};

// An empty result from protect means that the value could not be protected. Reading still works,
// so a test with this class sees the failure of the write alone.
class FailingProtector final : public ValueProtector
{
public:
    std::optional<QString> protect(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> unprotect(const QString &, const QString &stored) override { return stored; }
};

class PreferencesTest : public ::testing::Test
{
protected:
    QString file() const { return dir.filePath(QStringLiteral("prefs.ini")); }
    // The store takes over the protector, so each call needs a new one. Calls within a test share
    // one file and one logger, which is how a second store sees the first one's values.
    std::unique_ptr<SharedPreferencesUtil> open(std::unique_ptr<ValueProtector> protector)
    {
        return std::make_unique<SharedPreferencesUtil>(file(), std::move(protector), logger);
    }

    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
};

TEST_F(PreferencesTest, ProtectedKeysNeverReachTheFileInTheClear)
{
    auto prefs = open(std::make_unique<Rot13Protector>());
    // These three keys are treated as secret by name. "user_email" below is not among them and has
    // to appear in the file as written.
    for (const char *key : { "token", "user_password", "admin_password" }) {
        ASSERT_TRUE(prefs->setString(QString::fromLatin1(key), QStringLiteral("hunter-secret")));
    }
    ASSERT_TRUE(prefs->setString(QStringLiteral("user_email"), QStringLiteral("demo@kelmar.invalid")));

    // Read while the store is still open, so setString must already have written the file and not
    // left that to the destructor.
    const QByteArray onDisk = testfs::read(file());
    EXPECT_FALSE(onDisk.contains("hunter-secret"));
    EXPECT_TRUE(onDisk.contains("demo@kelmar.invalid")) << "ordinary keys stay plain";

    auto reopened = open(std::make_unique<Rot13Protector>());
    EXPECT_EQ(reopened->getString(QStringLiteral("token")), QStringLiteral("hunter-secret"));
    EXPECT_EQ(reopened->getString(QStringLiteral("user_email")), QStringLiteral("demo@kelmar.invalid"));
}

TEST_F(PreferencesTest, AValueStoredUnprotectedIsStillRead)
{
    {
        // The inner block matters: QSettings writes its pending changes at the latest when it is
        // destroyed, so the file is complete before the store opens it.
        QSettings raw(file(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("user_password"), QStringLiteral("plain-old"));
    }
    auto prefs = open(std::make_unique<Rot13Protector>());
    EXPECT_EQ(prefs->getString(QStringLiteral("user_password")), QStringLiteral("plain-old"));
}

TEST_F(PreferencesTest, AFailedProtectionStoresNothing)
{
    auto prefs = open(std::make_unique<FailingProtector>());
    // The failure must be reported and leave no trace: no key, and no clear text as a substitute.
    EXPECT_FALSE(prefs->setString(QStringLiteral("token"), QStringLiteral("hunter-secret")));
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("token")));
    EXPECT_FALSE(testfs::read(file()).contains("hunter-secret"));
}

TEST_F(PreferencesTest, WithoutSystemProtectionTheFileIsOwnerOnlyAndOneWarningIsLogged)
{
    auto prefs = open(std::make_unique<OwnerOnlyFileProtector>());
    ASSERT_TRUE(prefs->setString(QStringLiteral("token"), QStringLiteral("a")));
    // A second secret, so that the count below tells one warning for the store from one for each
    // value.
    ASSERT_TRUE(prefs->setString(QStringLiteral("user_password"), QStringLiteral("b")));

    const auto permissions = QFileInfo(file()).permissions();
    // testFlags() needs both owner bits to be set, whereas the & below is non-zero as soon as a
    // single group or other bit is.
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    std::size_t warnings = 0;
    for (const auto &entry : logger.history(LogType::app)) {
        warnings += entry.level == LogLevel::warning ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1U);
}

TEST_F(PreferencesTest, WithoutSystemProtectionTheFileIsBornOwnerOnly)
{
    // With no umask to narrow them, files would be created readable by everybody.
    const mode_t previous = ::umask(0);
    auto prefs = open(std::make_unique<OwnerOnlyFileProtector>());
    const QString name = prefs->fileName(); // opens the store, before anything is written
    const auto noOthers
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    ASSERT_TRUE(QFileInfo::exists(name)) << "the empty file exists before the first secret is written";
    EXPECT_FALSE(QFileInfo(name).permissions() & noOthers);
    // The first write fills the empty file, the second rewrites one that already holds a secret;
    // the mode must survive both.
    for (const char *value : { "first", "second" }) {
        ASSERT_TRUE(prefs->setString(QStringLiteral("token"), QString::fromLatin1(value)));
        EXPECT_FALSE(QFileInfo(name).permissions() & noOthers) << "after writing " << value;
    }
    ::umask(previous);
}

// Linux lists every file mapped into the process here, so a library loaded at run time is found as
// well. If the list cannot be opened the answer is false.
bool secretLibraryLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1.so");
}

TEST_F(PreferencesTest, TheSystemsKeyServiceIsFirstAskedForWithAProtectedValueAndNoSecretIsLeftReadable)
{
    // Being loaded is a state of the whole process, so an earlier test that loaded the library
    // would count here too.
    ASSERT_FALSE(secretLibraryLoaded()) << "nothing before the store may load it";
    const mode_t previous = ::umask(0);
    auto prefs = open(nullptr);
    ASSERT_TRUE(prefs->setBool(QStringLiteral("remember_me"), true));
    EXPECT_EQ(prefs->getBool(QStringLiteral("remember_me")), true);
    EXPECT_FALSE(prefs->getString(QStringLiteral("token"))) << "a protected key never stored";
    EXPECT_FALSE(secretLibraryLoaded()) << "plain values and an absent secret need no key service";

    ASSERT_TRUE(prefs->setString(QStringLiteral("token"), QStringLiteral("hunter-secret")));
    EXPECT_TRUE(secretLibraryLoaded());
    // The key service keeps it, or, where none answers (as on a machine without a desktop
    // session), the file that holds it is its owner's alone.
    const auto noOthers
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_TRUE(!testfs::read(file()).contains("hunter-secret") || !(QFileInfo(file()).permissions() & noOthers));
    EXPECT_EQ(prefs->getString(QStringLiteral("token")), QStringLiteral("hunter-secret"));
    ::umask(previous);
}

TEST_F(PreferencesTest, TypedValuesRoundTripAndRemove)
{
    auto prefs = open(std::make_unique<OwnerOnlyFileProtector>());
    // A key that was never stored gives an empty optional and not 0, so callers can tell it from a
    // stored zero.
    EXPECT_FALSE(prefs->getInt(QStringLiteral("selected_node")));
    ASSERT_TRUE(prefs->setInt(QStringLiteral("selected_node"), 42));
    ASSERT_TRUE(prefs->setBool(QStringLiteral("remember_me"), true));

    auto reopened = open(std::make_unique<OwnerOnlyFileProtector>());
    EXPECT_EQ(reopened->getInt(QStringLiteral("selected_node")), 42);
    EXPECT_EQ(reopened->getBool(QStringLiteral("remember_me")), true);
    ASSERT_TRUE(reopened->remove(QStringLiteral("selected_node")));
    EXPECT_FALSE(reopened->containsKey(QStringLiteral("selected_node")));
}
} // namespace
