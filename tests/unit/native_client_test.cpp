// The client ends of the three channels over the real engine host and codec: ProxyManager,
// HostAssist with the core manager's logged forms, the window_ext listeners, and the
// platform layer's native side of "proxy".
#include "app/core/app_logger.h"
#include "app/core/window_ext_manager.h"
#include "app/platform/proxy_channel.h"
#include "app/platform/window_ext_native.h"
#include "app/utils/proxy_manager.h"
#include "packages/hostassist/host_assist.h"
#include "packages/hostassist/method_channel_host_assist.h"
#include "packages/proxy/method_channel_proxy.h"
#include "packages/window_ext/window_ext_manager.h"
#include "run_coro.h"

#include "engine/host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace engine;

namespace
{
// Looks through the whole app history for an entry whose text and level both match, so a hit
// proves the line was written at some point, not that it was the latest. Checks that depend on
// position use messages() or the back of the history instead.
bool logged(const AppLogger &logger, const QString &message, LogLevel level)
{
    for (const LogEntry &entry : logger.history(LogType::app)) {
        if (entry.message == message && entry.level == level) {
            return true;
        }
    }
    return false;
}

// Keeps the history order and drops the levels, so that a test can check the newest line, the
// number of lines, or just the start of a line whose tail it does not want to pin down.
QStringList messages(const AppLogger &logger)
{
    QStringList out;
    for (const LogEntry &entry : logger.history(LogType::app)) {
        out << entry.message;
    }
    return out;
}

// True when `task` fails with an E. The helper catches, because a task that throws straight
// away would leave the test's event loop waiting for a completion that never comes.
template <typename E, typename T> QCoro::Task<bool> failsWith(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const E &) {
        // Only an E gives true. A normal completion and an exception of another type both end in
        // the false below, so a caller cannot tell those two apart.
        co_return true;
    } catch (...) {
    }
    co_return false;
}

// Stands for the native side of a channel: keeps every message it got and answers with
// whatever the test set.
class NativeStandIn
{
public:
    // Answers true from the start, so a test that sets nothing gets the reply the client counts as
    // success.
    NativeStandIn(Host &host, const std::string &channel)
        : m_host(host)
        , m_channel(channel)
    {
        answerWith(MethodReply::success(true));
    }

    // `reply` to every method but those given their own with answerTo.
    void answerWith(const MethodReply &reply)
    {
        m_host.nativeMessenger().setMessageHandler(
            m_channel, [this, reply](const std::uint8_t *data, std::size_t size, BinaryReply respond) {
                messages.emplace_back(data, data + size);
                const auto call = StandardCodec::decodeMethodCall(data, size);
                const auto own = call ? m_answers.find(call.value->method) : m_answers.end();
                const ByteBuffer bytes = StandardCodec::encodeReply(own == m_answers.end() ? reply : own->second);
                respond(bytes.data(), bytes.size());
            });
    }
    void answerTo(const std::string &method, const MethodReply &reply) { m_answers[method] = reply; }
    void disappear() { m_host.nativeMessenger().setMessageHandler(m_channel, nullptr); }

    // Grows across calls and is not reset by answerWith(), so a test that wants its next message
    // at index 0 has to clear it first.
    std::vector<ByteBuffer> messages;

private:
    Host &m_host;
    std::string m_channel;
    std::map<std::string, MethodReply> m_answers;
};

class ProxyManagerTest : public ::testing::Test
{
protected:
    Host m_host;
    NativeStandIn m_native { m_host, "proxy" };
    MethodChannelProxy m_platform { m_host.clientMessenger() };
    AppLogger m_logger;
    ProxyManager m_manager { m_platform, m_logger };
};

TEST_F(ProxyManagerTest, SendsExactlyThePortAndAnEmptyBypassList)
{
    EXPECT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    ASSERT_EQ(m_native.messages.size(), 1u);
    // Only one port travels in the message although the manager takes two. The port has to be an
    // int32 and the empty bypass list has to be present, since the comparison below is byte for
    // byte.
    const MethodCall expected { "StartProxy",
        EncodableMap { { "port", std::int32_t { 10090 } }, { "bypassDomain", EncodableList {} } } };
    EXPECT_EQ(m_native.messages[0], StandardCodec::encodeMethodCall(expected));
    EXPECT_TRUE(logged(m_logger, QStringLiteral("设置系统代理，HTTP端口：10090，SOCKS端口：10090"), LogLevel::info));
    EXPECT_TRUE(logged(m_logger, QStringLiteral("系统代理设置成功"), LogLevel::info));
}

TEST_F(ProxyManagerTest, ReportsDisabledBeforeAnySetAndTheAddressesAfterOne)
{
    // Before the first set every key is already there, with null for the addresses and the port,
    // so a reader of the state never meets a missing key.
    EXPECT_EQ(m_manager.getSystemProxy(),
        Json::parse(R"({"enabled":false,"http_proxy":null,"https_proxy":null,"socks_proxy":null,"port":null})"));
    // The two ports differ on purpose: 7890 turns up in all three addresses and in "port",
    // including the SOCKS address, while 7891 appears nowhere in the state.
    ASSERT_TRUE(runTask(m_manager.setSystemProxy(7890, 7891)));
    EXPECT_EQ(m_manager.getSystemProxy(),
        Json::parse(R"({"enabled":true,"http_proxy":"http://127.0.0.1:7890","https_proxy":"http://127.0.0.1:7890",)"
                    R"("socks_proxy":"socks://127.0.0.1:7890","port":7890})"));
}

TEST_F(ProxyManagerTest, AnythingButTrueLeavesTheRecordedStateUnchanged)
{
    ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    // Snapshot of the full state with port 10090. The attempts below ask for 20000, so a single
    // field updated too early would make the comparison fail.
    const Json before = m_manager.getSystemProxy();

    struct Case {
        MethodReply reply;
        QString logLine;
    };
    // The first three replies are successes on the wire, yet none is the boolean true: false, null
    // and the integer 1 all count as a plain failure. The error reply takes the exception path
    // instead, and its code and message end up in the log line.
    const std::vector<Case> cases {
        { MethodReply::success(false), QStringLiteral("系统代理设置失败") },
        { MethodReply::success(), QStringLiteral("系统代理设置失败") },
        { MethodReply::success(std::int32_t { 1 }), QStringLiteral("系统代理设置失败") },
        { MethodReply::error("DENIED", "no"), QStringLiteral("设置系统代理发生异常: PlatformException(DENIED, no)") },
    };
    for (const Case &c : cases) {
        m_native.answerWith(c.reply);
        EXPECT_FALSE(runTask(m_manager.setSystemProxy(20000, 20000)));
        EXPECT_EQ(m_manager.getSystemProxy(), before);
        EXPECT_TRUE(logged(m_logger, c.logLine, LogLevel::error)) << c.logLine.toStdString();
    }
    // With no handler the call fails by exception, which the manager turns into false just like an
    // error reply. Only the start of the line is compared, because the rest is the exception's own
    // text.
    m_native.disappear();
    EXPECT_FALSE(runTask(m_manager.setSystemProxy(20000, 20000)));
    EXPECT_EQ(m_manager.getSystemProxy(), before);
    EXPECT_TRUE(messages(m_logger).last().startsWith(QStringLiteral("设置系统代理发生异常: MissingPluginException")));
}

TEST_F(ProxyManagerTest, ClearingOnlyCountsOnATrueReply)
{
    ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    // A refused clear must leave the proxy recorded as enabled, because the system setting may
    // still point at it.
    m_native.answerWith(MethodReply::success(false));
    EXPECT_FALSE(runTask(m_manager.clearSystemProxy()));
    EXPECT_TRUE(m_manager.getSystemProxy()["enabled"].get<bool>());
    EXPECT_TRUE(logged(m_logger, QStringLiteral("系统代理清除失败"), LogLevel::error));

    // An error reply without a message is logged with the word null in the message's place.
    m_native.answerWith(MethodReply::error("BROKEN"));
    EXPECT_FALSE(runTask(m_manager.clearSystemProxy()));
    EXPECT_TRUE(
        logged(m_logger, QStringLiteral("清除系统代理发生异常: PlatformException(BROKEN, null)"), LogLevel::error));

    // The set and the two failed clears above are still in the recording; dropping them makes
    // index 0 the call that succeeds.
    m_native.answerWith(MethodReply::success(true));
    m_native.messages.clear();
    EXPECT_TRUE(runTask(m_manager.clearSystemProxy()));
    // Clearing sends a null argument, not an empty map; the two encode to different bytes.
    EXPECT_EQ(m_native.messages.at(0), StandardCodec::encodeMethodCall({ "StopProxy", {} }));
    EXPECT_FALSE(m_manager.getSystemProxy()["enabled"].get<bool>());
    // After a successful clear the port is absent rather than zero, so the state is the same as
    // before the first set.
    EXPECT_FALSE(m_manager.currentPort().has_value());
    EXPECT_TRUE(logged(m_logger, QStringLiteral("清除系统代理"), LogLevel::info));
    EXPECT_TRUE(logged(m_logger, QStringLiteral("系统代理清除成功"), LogLevel::info));
}

// Whatever keeps the native side from describing the user's setting, the proxy still goes
// on, nothing is recorded as the user's, and switching off is what it always was.
TEST_F(ProxyManagerTest, WithoutTheUsersSettingSwitchingOffOnlySwitchesOff)
{
    struct Case {
        const char *name;
        MethodReply reply;
    };
    const std::vector<Case> cases {
        { "a native side without the method", MethodReply::notImplemented() },
        { "the setting could not be read", MethodReply::success() },
        { "an answer that is no description", MethodReply::success(true) },
        { "an error", MethodReply::error("DENIED", "no") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
        m_manager.setRecordPath(record);
        m_native.answerTo("UserProxySettings", c.reply);
        m_native.messages.clear();
        ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(Json::parse(file.readAll()), Json::parse(R"({"host":"127.0.0.1","ports":[10090]})"));
        ASSERT_TRUE(runTask(m_manager.clearSystemProxy()));
        ASSERT_EQ(m_native.messages.size(), 3u);
        EXPECT_EQ(m_native.messages[0], StandardCodec::encodeMethodCall({ "UserProxySettings", {} }));
        EXPECT_EQ(m_native.messages[2], StandardCodec::encodeMethodCall({ "StopProxy", {} }));
    }
    EXPECT_TRUE(logged(
        m_logger, QStringLiteral("读取用户的系统代理设置失败: PlatformException(DENIED, no)"), LogLevel::warning));
}

class HostAssistTest : public ::testing::Test
{
protected:
    Host m_host;
    NativeStandIn m_native { m_host, "hostassist" };
    MethodChannelHostAssist m_platform { m_host.clientMessenger() };
    AppLogger m_logger;
    HostAssist m_assist { m_platform, m_logger };
};

TEST_F(HostAssistTest, ACancelledPromptGivesItsCodeAndTheCoreWrapperFalse)
{
    m_native.answerWith(MethodReply::error("UAC_CANCELLED", "User cancelled the UAC prompt."));
    // For this error the code comes back as a value and nothing is thrown, so the caller can tell
    // a cancelled prompt from a broken channel. The logged form reduces it to false and puts the
    // code in the log.
    EXPECT_EQ(runTask(m_assist.runAsAdministrator()), QStringLiteral("UAC_CANCELLED"));
    EXPECT_FALSE(runTask(m_assist.runAsAdministratorLogged()));
    EXPECT_TRUE(logged(m_logger, QStringLiteral("以管理员身份重新启动应用程序失败: UAC_CANCELLED"), LogLevel::error));
    EXPECT_EQ(m_native.messages.at(0), StandardCodec::encodeMethodCall({ "runAsAdministrator", {} }));
}

TEST_F(HostAssistTest, ASuccessfulRelaunchGivesNoCodeAndTrue)
{
    // Replaces the default true with an empty success; runAsAdministrator() reports the lack of an
    // error code as nullopt.
    m_native.answerWith(MethodReply::success());
    EXPECT_EQ(runTask(m_assist.runAsAdministrator()), std::nullopt);
    EXPECT_TRUE(runTask(m_assist.runAsAdministratorLogged()));
    EXPECT_TRUE(logged(m_logger, QStringLiteral("成功以管理员身份重新启动应用程序"), LogLevel::info));
}

TEST_F(HostAssistTest, OtherFailuresArePassedOnAndTheWrappersGiveFalse)
{
    // The plain methods let the exception through, while the logged ones catch it, write a line
    // and give false.
    m_native.disappear();
    EXPECT_TRUE(runTask(failsWith<MissingPluginException>(m_assist.runAsAdministrator())));
    EXPECT_TRUE(runTask(failsWith<MissingPluginException>(m_assist.isRunningAsAdmin())));
    EXPECT_FALSE(runTask(m_assist.runAsAdministratorLogged()));
    EXPECT_FALSE(runTask(m_assist.isRunningAsAdminLogged()));
    const QStringList lines = messages(m_logger);
    // The two throwing calls above log nothing, so exactly the two wrapper lines are expected. The
    // assert also guards the indexing below.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("提升管理员权限时出错: MissingPluginException(")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("检查管理员权限时出错: MissingPluginException(")));

    // A native error on the admin query is thrown as a PlatformException; unlike the relaunch,
    // this method has no way to return a code.
    m_native.answerWith(MethodReply::error("PLUGIN_UNAVAILABLE", "not loaded"));
    EXPECT_TRUE(runTask(failsWith<PlatformException>(m_assist.isRunningAsAdmin())));
}

TEST_F(HostAssistTest, AdminStateIsTheNativeAnswerAndAbsentCountsAsFalse)
{
    // raw is what the plain method returns and keeps "no answer" apart from false; wrapped is the
    // logged method's plain bool, where both are false.
    struct Case {
        EncodableValue answer;
        std::optional<bool> raw;
        bool wrapped;
        QString logLine;
    };
    const std::vector<Case> cases {
        { true, true, true, QStringLiteral("应用程序正在以管理员身份运行") },
        { false, false, false, QStringLiteral("应用程序不是以管理员身份运行") },
        { EncodableValue(), std::nullopt, false, QStringLiteral("应用程序不是以管理员身份运行") },
    };
    for (const Case &c : cases) {
        m_native.answerWith(MethodReply::success(c.answer));
        EXPECT_EQ(runTask(m_assist.isRunningAsAdmin()), c.raw);
        EXPECT_EQ(runTask(m_assist.isRunningAsAdminLogged()), c.wrapped);
        // Compares the newest line only, since the history still holds the lines of earlier cases
        // and two of the cases share the same text.
        EXPECT_EQ(messages(m_logger).last(), c.logLine);
    }
}

// What a listener heard, in order, shared between listeners.
struct Heard {
    // Entries have the form "name:event". One list for all listeners is what makes the order
    // between them visible; a list for each would lose it.
    std::vector<std::string> events;
};

class RecordingListener final : public WindowExtListener
{
public:
    RecordingListener(Heard &heard, std::string name)
        : m_heard(heard)
        , m_name(std::move(name))
    {
    }
    void onTaskbarCreated() override { m_heard.events.push_back(m_name + ":taskbarCreated"); }
    void onShouldTerminate() override
    {
        // Recorded before the hook runs, so that what the hook does to the listener list cannot
        // keep this listener's own event out of the result.
        m_heard.events.push_back(m_name + ":shouldTerminate");
        if (onTerminate) {
            onTerminate();
        }
    }
    // Optional; calling an empty std::function would throw, hence the check before the call.
    std::function<void()> onTerminate;

private:
    Heard &m_heard;
    std::string m_name;
};

class WindowExtTest : public ::testing::Test
{
protected:
    // Plays the native side calling into the client. The reply has to arrive before invokeMethod
    // returns: it is written into a local by reference and read straight after, with no event loop
    // in between. The argument is a dummy string to show that the calls do not depend on it.
    MethodReply fromNative(const std::string &method)
    {
        std::optional<MethodReply> answer;
        MethodChannel(m_host.nativeMessenger(), "window_ext")
            .invokeMethod(method, EncodableValue("ignored"),
                std::make_unique<FunctionMethodResult>([&answer](const MethodReply &r) { answer = r; }));
        EXPECT_TRUE(answer.has_value());
        // If no reply came, the expectation above has already failed the test; the fallback only
        // avoids reading an empty optional.
        return answer.value_or(MethodReply::notImplemented());
    }

    Host m_host;
    WindowExtManager m_channel { m_host.clientMessenger() };
    Heard m_heard;
};

TEST_F(WindowExtTest, CallsReachEveryListenerInRegistrationOrder)
{
    RecordingListener first(m_heard, "first");
    RecordingListener second(m_heard, "second");
    m_channel.addListener(&first);
    m_channel.addListener(&second);
    m_channel.addListener(&first); // once is enough

    EXPECT_EQ(fromNative("taskbarCreated").kind, MethodReply::Kind::success);
    EXPECT_EQ(fromNative("shouldTerminate").kind, MethodReply::Kind::success);
    // An unknown name gets a successful null reply rather than "not implemented", and it adds no
    // entry to the events checked below.
    const MethodReply other = fromNative("somethingElse");
    EXPECT_EQ(other.kind, MethodReply::Kind::success) << "other names complete normally";
    EXPECT_TRUE(other.value.isNull());
    EXPECT_EQ(m_heard.events,
        (std::vector<std::string> {
            "first:taskbarCreated", "second:taskbarCreated", "first:shouldTerminate", "second:shouldTerminate" }));

    // A listener removed by an earlier one during the same call is not called any more.
    first.onTerminate = [this, &second] { m_channel.removeListener(&second); };
    // Drops the four events of the first round so that the next comparison sees a single dispatch.
    m_heard.events.clear();
    fromNative("shouldTerminate");
    EXPECT_EQ(m_heard.events, std::vector<std::string> { "first:shouldTerminate" });
}

TEST_F(WindowExtTest, TheProgramsListenerRunsItsCallbacksOnlyOnceInstalledAndUntilRemoved)
{
    // The constructor registers the object with the channel, so no addListener call is needed
    // here.
    AppWindowExtManager program(m_channel);
    EXPECT_TRUE(m_channel.hasListener(&program));
    EXPECT_EQ(fromNative("taskbarCreated").kind, MethodReply::Kind::success) << "no callback yet: nothing happens";

    int terminate = 0;
    int taskbar = 0;
    program.setOnShouldTerminate([&terminate] { ++terminate; });
    program.setOnTaskbarCreated([&taskbar] { ++taskbar; });
    fromNative("shouldTerminate");
    fromNative("taskbarCreated");
    EXPECT_EQ(terminate, 1);
    EXPECT_EQ(taskbar, 1);

    // The callbacks stay set after this; the counter standing still at 1 therefore shows that
    // leaving the channel's list is what stops them.
    program.removeListener();
    EXPECT_FALSE(m_channel.hasListener(&program));
    fromNative("shouldTerminate");
    EXPECT_EQ(terminate, 1);
}

TEST_F(WindowExtTest, ATerminateSignalArrivesAsShouldTerminate)
{
    RecordingListener listener(m_heard, "program");
    m_channel.addListener(&listener);
    // Has to exist before the signal is raised, because the default action of SIGHUP would end the
    // test process.
    WindowExtNative native(m_host.nativeMessenger());
    std::raise(SIGHUP);
    // Runs the event loop for up to five seconds, since the event need not have been delivered by
    // the time raise() returns.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_heard.events.empty(); }, 5000));
    EXPECT_EQ(m_heard.events, std::vector<std::string> { "program:shouldTerminate" });
}

// A setter that answers from the event loop, as the real ones on this platform do.
class DeferredSetter final : public SystemProxySetter
{
public:
    void enable(std::int32_t port, Done done) override
    {
        calls.push_back("enable " + std::to_string(port));
        QTimer::singleShot(0, [done, this] { done(answer); });
    }
    void disable(Done done) override
    {
        calls.push_back("disable");
        QTimer::singleShot(0, [done, this] { done(answer); });
    }
    void pointsAt(std::int32_t port, ReadDone done) override
    {
        calls.push_back("pointsAt " + std::to_string(port));
        QTimer::singleShot(0, [done, this] { done(reading); });
    }
    void userSettings(SettingsDone done) override
    {
        calls.push_back("userSettings");
        QTimer::singleShot(0, [done, this] { done(user); });
    }
    void restore(EncodableMap previous, std::vector<std::int32_t> ownPorts, Done done) override
    {
        calls.push_back("restore");
        restored.push_back({ std::move(previous), std::move(ownPorts) });
        QTimer::singleShot(0, [done, this] { done(answer); });
    }
    std::vector<std::string> calls;
    bool answer = true;
    Reading reading = Reading::pointsAt;
    std::optional<EncodableMap> user;
    std::vector<std::pair<EncodableMap, std::vector<std::int32_t>>> restored;
};

// A user's setting as a native side describes it: texts and integers.
const EncodableMap kUserSetting { { "mode", "'auto'" }, { "flags", std::int32_t { 13 } } };

QString recordIn(const QTemporaryDir &data)
{
    return data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
}

// Runs the full path: the manager's call goes through the client messenger to ProxyChannel, on to
// the setter, and back once the setter's timer has fired. The setter is declared before the
// channel because the channel is built with it.
class ProxyChannelTest : public ::testing::Test
{
protected:
    Host m_host;
    DeferredSetter m_setter;
    ProxyChannel m_native { m_host.nativeMessenger(), m_setter };
    MethodChannelProxy m_platform { m_host.clientMessenger() };
    AppLogger m_logger;
    ProxyManager m_manager { m_platform, m_logger };
};

TEST_F(ProxyChannelTest, AnswersWithWhatTheSetterReportsOnceItIsDone)
{
    EXPECT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    m_setter.answer = false;
    EXPECT_FALSE(runTask(m_manager.clearSystemProxy()));
    // The setter reported that switching off failed, so the manager must go on treating the proxy
    // as enabled.
    EXPECT_TRUE(m_manager.isEnabled());
    EXPECT_EQ(m_setter.calls, (std::vector<std::string> { "enable 10090", "disable" }));
}

TEST_F(ProxyChannelTest, ALeftOverProxyThatCannotBeSwitchedOffKeepsItsRecordForTheNextStart)
{
    QTemporaryDir data;
    const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
    // With a record path set, a successful set leaves a file behind that a later manager can find.
    m_manager.setRecordPath(record);
    ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    m_setter.calls.clear();

    m_setter.answer = false;
    // A second manager with the same record path stands for the next start of the program: it
    // learns the port from the file, not from the first manager.
    ProxyManager next(m_platform, m_logger);
    next.setRecordPath(record);
    runTask(next.restoreLeftOver());
    // The setting is read first, with the recorded port, and only then switched off. As that fails
    // here, the record must stay, or no later start would know there is something to undo.
    EXPECT_EQ(m_setter.calls, (std::vector<std::string> { "pointsAt 10090", "disable" }));
    EXPECT_TRUE(QFile::exists(record));
    EXPECT_EQ(m_logger.history(LogType::app).back().message, QStringLiteral("恢复上次运行遗留的系统代理失败"));

    // The same manager may try again; a failed restore does not use up its chance, and the record
    // goes once the switch-off succeeds.
    m_setter.answer = true;
    runTask(next.restoreLeftOver());
    EXPECT_FALSE(QFile::exists(record));

    // Nothing recorded: nothing is read or changed.
    m_setter.calls.clear();
    runTask(next.restoreLeftOver());
    EXPECT_TRUE(m_setter.calls.empty());
}

// What the next start does with a recorded port, by what the read of the setting found.
TEST_F(ProxyChannelTest, ALeftOverProxyIsRestoredOnlyWhenItPointsAtUsAndKeptWhileUnknown)
{
    using Reading = SystemProxySetter::Reading;
    struct Case {
        const char *name;
        Reading reading;
        bool switchedOff;
        bool recordKept;
        QString logLine;
    };
    const std::vector<Case> cases {
        { "points at us", Reading::pointsAt, true, false,
            QStringLiteral("已恢复上次运行遗留的系统代理: 127.0.0.1:10090 已清除") },
        { "points elsewhere", Reading::elsewhere, false, false,
            QStringLiteral("系统代理已不指向本程序，保持用户的设置不变") },
        { "read failed or timed out", Reading::unknown, false, true,
            QStringLiteral("无法读取系统代理设置，保留系统代理记录") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
        {
            // Leaves the scope without clearSystemProxy(), so the record stays on disk as it would
            // after a crash.
            ProxyManager crashed(m_platform, m_logger);
            crashed.setRecordPath(record);
            ASSERT_TRUE(runTask(crashed.setSystemProxy(10090, 10090)));
        }
        m_setter.calls.clear();
        m_setter.reading = c.reading;
        // A logger of its own keeps the restore's lines apart from those of the manager that set
        // the proxy.
        AppLogger logger;
        ProxyManager next(m_platform, logger);
        next.setRecordPath(record);
        runTask(next.restoreLeftOver());
        // Only the reading pointsAt leads to a disable. With the other two the read must be the
        // sole call, or a setting the user chose, or one nobody could read, would be overwritten.
        EXPECT_EQ(m_setter.calls,
            c.switchedOff ? (std::vector<std::string> { "pointsAt 10090", "disable" })
                          : (std::vector<std::string> { "pointsAt 10090" }));
        // When the setting points elsewhere the record is dropped, because there is nothing left
        // to undo. Only an unknown reading keeps it.
        EXPECT_EQ(QFile::exists(record), c.recordKept);
        EXPECT_EQ(logger.history(LogType::app).back().message, c.logLine);
        if (c.recordKept) {
            // The start after it can read the setting again and mends it.
            m_setter.calls.clear();
            m_setter.reading = Reading::pointsAt;
            ProxyManager later(m_platform, logger);
            later.setRecordPath(record);
            runTask(later.restoreLeftOver());
            EXPECT_EQ(m_setter.calls, (std::vector<std::string> { "pointsAt 10090", "disable" }));
            EXPECT_FALSE(QFile::exists(record));
        }
    }
}

// The user's setting is read before the first start only, kept with the ports, and put back
// when the proxy goes off: by the program itself, or by the next start after a crash.
TEST_F(ProxyChannelTest, TheUsersSettingIsReadOnceAndPutBackWhenTheProxyGoesOff)
{
    m_setter.user = kUserSetting;
    for (const bool crashed : { false, true }) {
        SCOPED_TRACE(crashed ? "left over and mended at the next start" : "switched off by the program");
        QTemporaryDir data;
        m_setter.calls.clear();
        m_setter.restored.clear();
        {
            ProxyManager first(m_platform, m_logger);
            first.setRecordPath(recordIn(data));
            ASSERT_TRUE(runTask(first.setSystemProxy(10090, 10090)));
            // A new port while it is on: our own setting must not pass for the user's.
            ASSERT_TRUE(runTask(first.setSystemProxy(10091, 10091)));
            EXPECT_EQ(m_setter.calls, (std::vector<std::string> { "userSettings", "enable 10090", "enable 10091" }));
            if (!crashed) {
                ASSERT_TRUE(runTask(first.clearSystemProxy()));
            }
        }
        if (crashed) {
            ProxyManager next(m_platform, m_logger);
            next.setRecordPath(recordIn(data));
            runTask(next.restoreLeftOver());
            EXPECT_EQ(m_setter.calls.back(), "restore");
        }
        ASSERT_EQ(m_setter.restored.size(), 1u);
        EXPECT_EQ(m_setter.restored[0].first, kUserSetting);
        EXPECT_EQ(m_setter.restored[0].second, (std::vector<std::int32_t> { 10090, 10091 }));
        EXPECT_FALSE(QFile::exists(recordIn(data)));
    }
}

// The record is a file on disk: what is put back is only what can be described, and a
// record without a description of its own switches the proxy off.
TEST_F(ProxyChannelTest, OnlyTextsAndIntegersOfARecordedSettingArePutBack)
{
    struct Case {
        const char *name;
        const char *previous;
        std::optional<EncodableMap> restored; // none: switched off
    };
    const std::vector<Case> cases {
        { "odd values are left out", R"({"mode":"'auto'","nested":{"a":1},"big":10000000000,"on":true,"flags":13})",
            kUserSetting },
        { "a description that is not a map", R"("'auto'")", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        QFile file(recordIn(data));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(R"({"host":"127.0.0.1","ports":[10090],"previous":)") + c.previous + "}");
        file.close();
        m_setter.calls.clear();
        m_setter.restored.clear();
        ProxyManager next(m_platform, m_logger);
        next.setRecordPath(recordIn(data));
        runTask(next.restoreLeftOver());
        EXPECT_EQ(m_setter.calls.back(), c.restored ? "restore" : "disable");
        if (c.restored) {
            ASSERT_EQ(m_setter.restored.size(), 1u);
            EXPECT_EQ(m_setter.restored[0].first, *c.restored);
        }
    }
}

TEST_F(ProxyChannelTest, AProxyWhoseRecordCannotBeWrittenIsNotSwitchedOn)
{
    QTemporaryDir data;
    // A directory where the record belongs: it cannot be written.
    const QString record = data.filePath(QString::fromLatin1(ProxyManager::kRecordFileName));
    ASSERT_TRUE(QDir().mkpath(record));
    m_manager.setRecordPath(record);
    EXPECT_FALSE(runTask(m_manager.setSystemProxy(10090, 10090)));
    // Only read, for the record that could not be written; never switched on.
    EXPECT_EQ(m_setter.calls, std::vector<std::string> { "userSettings" });
    EXPECT_FALSE(m_manager.isEnabled());
    EXPECT_FALSE(m_manager.getSystemProxy()["enabled"].get<bool>());
    EXPECT_EQ(m_logger.history(LogType::app).back().message, QStringLiteral("系统代理设置失败"));
}

TEST_F(ProxyChannelTest, RefusesPortsOutsideTheRangeAndUnknownMethods)
{
    // Null arguments hold no port at all, 0 and 65536 lie just outside 1 to 65535, and "80" would
    // be a fine number but has the wrong type.
    const std::vector<EncodableValue> bad { EncodableValue(), EncodableMap { { "port", std::int32_t { 0 } } },
        EncodableMap { { "port", std::int32_t { 65536 } } }, EncodableMap { { "port", "80" } } };
    for (const EncodableValue &arguments : bad) {
        std::optional<MethodReply> answer;
        MethodChannel(m_host.clientMessenger(), "proxy")
            .invokeMethod("StartProxy", arguments,
                std::make_unique<FunctionMethodResult>([&answer](const MethodReply &r) { answer = r; }));
        // No event loop runs here: a refusal is answered within the call itself, whereas an
        // accepted request would wait for the setter's timer.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->errorCode, "INVALID_PORT");
    }
    // The name below differs from "StartProxy" only in its first letter, so this also shows that
    // method names are case-sensitive.
    std::optional<MethodReply> answer;
    MethodChannel(m_host.clientMessenger(), "proxy")
        .invokeMethod(
            "startProxy", {}, std::make_unique<FunctionMethodResult>([&answer](const MethodReply &r) { answer = r; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, MethodReply::Kind::notImplemented);
    // Covers both parts of the test: neither a bad port nor an unknown method may reach the
    // setter.
    EXPECT_TRUE(m_setter.calls.empty());
}
} // namespace
