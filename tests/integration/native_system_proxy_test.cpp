// The client's system proxy here, end to end: ProxyManager over the real "proxy" channel to
// the platform layer's gsettings side, against GNOME proxy settings in a private keyfile.
#include "native_gsettings_support.h"

#include "app/core/app_logger.h"
#include "app/platform/linux/gsettings_system_proxy.h"
#include "app/utils/proxy_manager.h"
#include "packages/proxy/method_channel_proxy.h"
#include "run_coro.h"

#include "engine/host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
const QString kProxy = QStringLiteral("org.gnome.system.proxy");
const QString kHttp = QStringLiteral("org.gnome.system.proxy.http");
const QString kHttps = QStringLiteral("org.gnome.system.proxy.https");

// The fixture joins both ends of the proxy channel in one process. A call on m_manager goes
// through m_platform and the host's messengers to m_native, which hands it to m_setter. The tests
// then read the outcome back with their own `gsettings` processes, so they check the stored
// settings and not only what the manager says of itself.
class SystemProxyTest : public ::testing::Test
{
protected:
    // Stays the first member: members are built in this order and destroyed in reverse, so the
    // environment points at the private keyfile before the channel exists and is put back only
    // after everything using it is gone.
    PrivateGSettings m_settings;
    engine::Host m_host;
    GSettingsSystemProxy m_setter;
    // Holds on to the host's native side and the setter, so both are declared above it.
    ProxyChannel m_native { m_host.nativeMessenger(), m_setter };
    MethodChannelProxy m_platform { m_host.clientMessenger() };
    AppLogger m_logger;
    ProxyManager m_manager { m_platform, m_logger };
};

TEST_F(SystemProxyTest, SetPointsTheProxyAtLoopbackAndClearSwitchesItBack)
{
    // The user's own ignore list is left alone by both.
    ASSERT_TRUE(
        PrivateGSettings::set(kProxy, QStringLiteral("ignore-hosts"), QStringLiteral("['localhost', '*.lan']")));

    ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    // `gsettings get` prints strings in single quotes and numbers bare, hence 'manual' with quotes
    // here and 10090 without them below.
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
    for (const QString &schema : { kHttp, kHttps }) {
        EXPECT_EQ(PrivateGSettings::get(schema, QStringLiteral("host")), QStringLiteral("'127.0.0.1'"));
        EXPECT_EQ(PrivateGSettings::get(schema, QStringLiteral("port")), QStringLiteral("10090"));
    }
    EXPECT_TRUE(m_manager.getSystemProxy()["enabled"].get<bool>());

    ASSERT_TRUE(runTask(m_manager.clearSystemProxy()));
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
    EXPECT_FALSE(m_manager.getSystemProxy()["enabled"].get<bool>());
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("ignore-hosts")), QStringLiteral("['localhost', '*.lan']"));
}

// A run that set the proxy and never cleared it (killed, crashed, lost power): the next
// start's manager finds the record and mends what still points at the dead port, and only that.
TEST_F(SystemProxyTest, TheNextStartSwitchesOffALeftOverProxyButNeverTheUsersOwn)
{
    // One thing the user may have done between the crash and the next start. An empty schema
    // stands for no change at all.
    struct Case {
        const char *name;
        QString schema; // what the user changed since, if anything
        QString key;
        QString value;
        bool restored;
    };
    const std::vector<Case> cases {
        { "left as the program set it", {}, {}, {}, true },
        { "the user pointed it at another host", kHttp, QStringLiteral("host"),
            QStringLiteral("'proxy.example.invalid'"), false },
        { "the user moved it to another port", kHttps, QStringLiteral("port"), QStringLiteral("3128"), false },
        { "the user switched it off", kProxy, QStringLiteral("mode"), QStringLiteral("'none'"), false },
    };
    // Shared by all the cases, as is the keyfile. Each round has to end without a record, or the
    // next would start from a stale one.
    QTemporaryDir data;
    const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Leaving this block without clearSystemProxy() plays the crash: the manager is gone
            // while the setting and the record stay.
            ProxyManager crashed(m_platform, m_logger);
            crashed.setRecordPath(record);
            ASSERT_TRUE(runTask(crashed.setSystemProxy(10090, 10090)));
            ASSERT_TRUE(QFile::exists(record));
        }
        if (!c.schema.isEmpty()) {
            ASSERT_TRUE(PrivateGSettings::set(c.schema, c.key, c.value));
        }
        // Read after the user's change, so that one check serves all the untouched cases: it is
        // 'manual' where the host or port was changed and 'none' where the user switched the proxy
        // off.
        const QString modeBefore = PrivateGSettings::get(kProxy, QStringLiteral("mode"));

        // A logger of its own, so that the last line in its history comes from this restore and
        // not from the setup or an earlier case.
        AppLogger logger;
        ProxyManager next(m_platform, logger);
        next.setRecordPath(record);
        runTask(next.restoreLeftOver());
        EXPECT_FALSE(QFile::exists(record));
        const auto lines = logger.history(LogType::app);
        // Fatal, because back() on an empty history would be undefined.
        ASSERT_FALSE(lines.empty());
        if (c.restored) {
            EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
            EXPECT_EQ(lines.back().message, QStringLiteral("已恢复上次运行遗留的系统代理: 127.0.0.1:10090 已清除"));
        } else {
            EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), modeBefore);
            EXPECT_EQ(PrivateGSettings::get(c.schema, c.key), c.value);
            EXPECT_EQ(lines.back().message, QStringLiteral("系统代理已不指向本程序，保持用户的设置不变"));
        }
        // Mending a predecessor's proxy does not make this manager count the proxy as its own.
        EXPECT_FALSE(next.isEnabled());
    }

    // A clean stop leaves nothing for the next start to mend.
    ProxyManager clean(m_platform, m_logger);
    clean.setRecordPath(record);
    ASSERT_TRUE(runTask(clean.setSystemProxy(10091, 10091)));
    ASSERT_TRUE(runTask(clean.clearSystemProxy()));
    EXPECT_FALSE(QFile::exists(record));
}

// The setting cannot be read at start-up (no schemas; a `gsettings` that hangs): the left-over
// proxy is neither touched nor forgotten, and the start after it mends it.
TEST_F(SystemProxyTest, AnUnreadableSettingKeepsTheRecordAndTheNextStartRestoresIt)
{
    QTemporaryDir fakeBin;
    QFile hanging(QDir(fakeBin.path()).filePath(QStringLiteral("gsettings")));
    ASSERT_TRUE(hanging.open(QIODevice::WriteOnly));
    // With `exec` the sleep takes over the shell's process, so the process the caller started is
    // itself the one that hangs, for far longer than the 300 ms allowed below.
    hanging.write("#!/bin/sh\nexec sleep 30\n");
    // Closing writes out the buffered text, and it has to come before any run: Linux refuses to
    // execute a file that is still open for writing.
    hanging.close();
    hanging.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryDir noSchemas;
    const QByteArray path = qgetenv("PATH");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");

    struct Case {
        const char *name;
        const char *variable;
        QByteArray value;
    };
    // The fake directory goes in front of the real PATH, so its `gsettings` is found first while
    // the script can still find `sleep`. The schema case replaces its variable outright.
    const std::vector<Case> cases {
        { "the read fails", "XDG_DATA_DIRS", noSchemas.path().toUtf8() },
        { "the read does not finish in time", "PATH", fakeBin.path().toUtf8() + ':' + path },
    };
    QTemporaryDir data;
    const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Runs over the fixture's channel while the environment is still whole, so the proxy
            // really is on and recorded before the read is broken.
            ProxyManager crashed(m_platform, m_logger);
            crashed.setRecordPath(record);
            ASSERT_TRUE(runTask(crashed.setSystemProxy(10090, 10090)));
        }
        // A short time-out for the hanging case; the failing one fails long before.
        engine::Host host;
        GSettingsSystemProxy setter(std::chrono::milliseconds(300));
        ProxyChannel native(host.nativeMessenger(), setter);
        MethodChannelProxy platform(host.clientMessenger());
        qputenv(c.variable, c.value);
        AppLogger logger;
        ProxyManager next(platform, logger);
        next.setRecordPath(record);
        runTask(next.restoreLeftOver());
        // Put back before the checks, since PrivateGSettings::get() runs `gsettings` from the same
        // environment: with the hanging one it would wait 10 s and return an empty string. The
        // fixture does not save PATH, so this is the only place that restores it.
        qputenv("PATH", path);
        // A null value means the variable was not set at all, which differs from set but empty.
        dataDirs.isNull() ? qunsetenv("XDG_DATA_DIRS") : qputenv("XDG_DATA_DIRS", dataDirs);

        EXPECT_TRUE(QFile::exists(record));
        EXPECT_EQ(
            logger.history(LogType::app).back().message, QStringLiteral("无法读取系统代理设置，保留系统代理记录"));
        EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));

        // The same record and channel with a readable setting again: this start does what the one
        // before had to leave.
        ProxyManager later(platform, logger);
        later.setRecordPath(record);
        runTask(later.restoreLeftOver());
        EXPECT_FALSE(QFile::exists(record));
        EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
    }
}

// What the user had before the proxy went on is there again once it is off, whether the
// program switches it off or the next start mends what a crash left.
TEST_F(SystemProxyTest, TheUsersOwnSettingComesBackWhenTheProxyGoesOff)
{
    // Values are written as `gsettings` prints them, quotes included, so the same string serves to
    // set the key and to compare it afterwards.
    struct Value {
        QString schema;
        QString key;
        QString value;
    };
    struct Case {
        const char *name;
        std::vector<Value> values;
    };
    // In the first case the mode is 'auto', so the manual host and port are not in use, but
    // switching the proxy on overwrites them all the same. They have to come back along with the
    // mode.
    const std::vector<Case> cases {
        { "a setup script, with a manual host kept aside",
            { { kProxy, QStringLiteral("autoconfig-url"), QStringLiteral("'http://wpad.invalid/proxy.pac'") },
                { kHttp, QStringLiteral("host"), QStringLiteral("'proxy.example.invalid'") },
                { kHttp, QStringLiteral("port"), QStringLiteral("3128") },
                { kProxy, QStringLiteral("mode"), QStringLiteral("'auto'") } } },
        { "the user's own proxy servers",
            { { kHttp, QStringLiteral("host"), QStringLiteral("'proxy.example.invalid'") },
                { kHttp, QStringLiteral("port"), QStringLiteral("3128") },
                { kHttps, QStringLiteral("host"), QStringLiteral("'secure.example.invalid'") },
                { kHttps, QStringLiteral("port"), QStringLiteral("3129") },
                { kProxy, QStringLiteral("mode"), QStringLiteral("'manual'") } } },
    };
    for (const Case &c : cases) {
        for (const bool crashed : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (crashed ? ", mended at the next start" : ", switched off"));
            for (const Value &v : c.values) {
                ASSERT_TRUE(PrivateGSettings::set(v.schema, v.key, v.value));
            }
            QTemporaryDir data;
            const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
            {
                ProxyManager first(m_platform, m_logger);
                first.setRecordPath(record);
                ASSERT_TRUE(runTask(first.setSystemProxy(10090, 10090)));
                ASSERT_TRUE(runTask(first.setSystemProxy(10091, 10091))); // a new port while on
                // Shows that the user's values really were replaced; otherwise finding them at the
                // end would prove nothing.
                ASSERT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
                ASSERT_EQ(PrivateGSettings::get(kHttp, QStringLiteral("host")), QStringLiteral("'127.0.0.1'"));
                if (!crashed) {
                    ASSERT_TRUE(runTask(first.clearSystemProxy()));
                }
            }
            if (crashed) {
                ProxyManager next(m_platform, m_logger);
                next.setRecordPath(record);
                runTask(next.restoreLeftOver());
            }
            EXPECT_FALSE(QFile::exists(record));
            for (const Value &v : c.values) {
                EXPECT_EQ(PrivateGSettings::get(v.schema, v.key), v.value)
                    << v.schema.toStdString() << " " << v.key.toStdString();
            }
        }
    }
}

// What cannot be put back is not: the proxy is switched off instead, so that it never stays
// pointed at a dead port.
TEST_F(SystemProxyTest, ASettingThatCannotComeBackLeavesTheProxyOff)
{
    QTemporaryDir data;
    const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
    m_manager.setRecordPath(record);

    // Our own proxy, left on by a run whose record was lost, read as if it were the user's.
    ASSERT_TRUE(PrivateGSettings::set(kHttp, QStringLiteral("host"), QStringLiteral("'127.0.0.1'")));
    ASSERT_TRUE(PrivateGSettings::set(kHttp, QStringLiteral("port"), QStringLiteral("10090")));
    ASSERT_TRUE(PrivateGSettings::set(kProxy, QStringLiteral("mode"), QStringLiteral("'manual'")));
    ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    ASSERT_TRUE(runTask(m_manager.clearSystemProxy()));
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));

    // A recorded value the settings refuse.
    ASSERT_TRUE(PrivateGSettings::set(kProxy, QStringLiteral("mode"), QStringLiteral("'auto'")));
    ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Json document = Json::parse(file.readAll());
    file.close();
    // Makes sure that the edit below changes a key the record really has, in the quoted form it
    // uses, instead of adding one nobody reads.
    ASSERT_EQ(document["previous"]["mode"], "'auto'");
    // The mode key is an enumeration of 'none', 'manual' and 'auto', so `gsettings` refuses this
    // value.
    document["previous"]["mode"] = "'bogus'";
    // The record is replaced while m_manager still has the proxy on. A manager that put back
    // 'auto' from memory would fail the check for 'none' below.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(document.dump()));
    file.close();
    ASSERT_TRUE(runTask(m_manager.clearSystemProxy()));
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(SystemProxyTest, ARecordThatCannotBeWrittenLeavesTheSystemProxyOff)
{
    QTemporaryDir data;
    const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
    // Opening the path as a file for writing now fails. The proxy must not go on in that case,
    // since without a record the next start could not mend it after a crash.
    ASSERT_TRUE(QDir().mkpath(record)); // a directory where the file belongs
    m_manager.setRecordPath(record);
    EXPECT_FALSE(runTask(m_manager.setSystemProxy(10090, 10090)));
    EXPECT_NE(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
    EXPECT_FALSE(m_manager.getSystemProxy()["enabled"].get<bool>());
}

TEST_F(SystemProxyTest, WithoutTheProxySettingsTheReplyIsFalseAndNothingIsRecorded)
{
    QTemporaryDir noSchemas;
    // Not put back here: the destructor of PrivateGSettings restores this variable.
    qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8()); // no schema to be found anywhere
    EXPECT_FALSE(runTask(m_manager.setSystemProxy(10090, 10090)));
    EXPECT_FALSE(m_manager.getSystemProxy()["enabled"].get<bool>());
    EXPECT_EQ(m_logger.history(LogType::app).back().message, QStringLiteral("系统代理设置失败"));
    // Clearing reports its failure too, instead of passing for a success because the proxy was
    // never on.
    EXPECT_FALSE(runTask(m_manager.clearSystemProxy()));
}
} // namespace
