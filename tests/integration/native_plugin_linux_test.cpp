// The Linux build of the hostassist plug-in as the program loads it: the real library from
// beside the program, through the engine host, the C ABI and the codec.
#include "native_gsettings_support.h"

#include "app/core/app_logger.h"
#include "app/platform/engine_host.h"
#include "host_assist_plugin.h"
#include "linux/linux_backend.h"
#include "packages/hostassist/host_assist.h"
#include "packages/hostassist/method_channel_host_assist.h"
#include "run_coro.h"

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <future>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

using namespace engine;

namespace
{
// The mode and the ignored hosts are in this schema; host and port are in its child schemas, such
// as the one ending in .http.
const QString kProxy = QStringLiteral("org.gnome.system.proxy");

std::string ownExecutableName()
{
    // The link leads to the running executable, and section with -1 keeps what follows the last
    // slash: /a/b/tests gives tests.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1).toStdString();
}

// m_settings comes before m_engine, so the private settings are in the environment before the
// library is loaded, and are taken back only after the engine has gone.
class LinuxPluginTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test calls into a plug-in
    // that did not load.
    void SetUp() override { ASSERT_TRUE(m_engine.start(QStringLiteral(KELMAR_APP_DIR))); }

    MethodReply call(const std::string &method, const EncodableValue &arguments = {})
    {
        // The reply is expected before invokeMethod returns, with no event loop running. The
        // callback may refer to this local only because of that.
        std::optional<MethodReply> answer;
        MethodChannel(m_engine.clientMessenger(), "hostassist")
            .invokeMethod(method, arguments,
                std::make_unique<FunctionMethodResult>([&answer](const MethodReply &r) { answer = r; }));
        EXPECT_TRUE(answer) << method;
        // Without an answer the EXPECT has already failed the test, and the substitute reply
        // avoids reading an empty optional.
        return answer.value_or(MethodReply::notImplemented());
    }

    static EncodableValue named(const std::string &processName)
    {
        return EncodableMap { { "processName", processName } };
    }

    PrivateGSettings m_settings;
    AppLogger m_logger;
    EngineHost m_engine { m_logger };
};

TEST_F(LinuxPluginTest, AnswersTheQuestionsAboutThisSystem)
{
    EXPECT_EQ(call("isDialUpEnabled").value, EncodableValue(false));
    // Compared with the real user ID in effect, so the test holds for root as well as for an
    // ordinary user.
    EXPECT_EQ(call("isRunningAsAdmin").value, EncodableValue(geteuid() == 0));
    utsname system {};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(call("getPlatformVersion").value, EncodableValue(std::string(system.sysname) + " " + system.release));
    for (const char *method : { "showConsole", "hideConsole" }) {
        const MethodReply reply = call(method);
        // Both console calls succeed with a null value, so a caller need not treat this platform
        // as a special case.
        EXPECT_EQ(reply.kind, MethodReply::Kind::success);
        EXPECT_TRUE(reply.value.isNull());
    }
}

TEST_F(LinuxPluginTest, FindsProcessesByTheirExactName)
{
    const std::string self = ownExecutableName();
    // With an empty name, size() - 1 below would wrap round and the checks would prove nothing.
    ASSERT_FALSE(self.empty());
    std::string shouted = self;
    std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
    EXPECT_EQ(call("isProcessRunning", named(self)).value, EncodableValue(true));
    // For an executable called tests this asks for TESTS and the next line for test: neither a
    // different case nor a mere prefix may match.
    EXPECT_EQ(call("isProcessRunning", named(shouted)).value, EncodableValue(false));
    EXPECT_EQ(call("isProcessRunning", named(self.substr(0, self.size() - 1))).value, EncodableValue(false));
    EXPECT_EQ(call("isProcessRunning", named("")).value, EncodableValue(false));
}

TEST_F(LinuxPluginTest, KillsAProcessByNameAndAnswersSuccessWhenThereIsNone)
{
    // A copy of sleep under a name nobody else uses.
    QTemporaryDir dir;
    // The process ID keeps parallel runs from killing each other's sleeper. The fixed part alone
    // has 15 characters, which is all Linux keeps as a process's short name, so a match on the
    // full name cannot come from that short name.
    const QString name = QStringLiteral("kelmar-sleeper-%1").arg(getpid());
    const QString path = QDir(dir.path()).filePath(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    QProcess sleeper;
    sleeper.start(path, { QStringLiteral("60") });
    ASSERT_TRUE(sleeper.waitForStarted(5000));

    EXPECT_EQ(call("isProcessRunning", named(name.toStdString())).value, EncodableValue(true));
    const MethodReply killed = call("killProcess", named(name.toStdString()));
    EXPECT_EQ(killed.kind, MethodReply::Kind::success);
    // The wait also reaps the child. Until then an ended process keeps its entry in the process
    // table, and the second kill is meant to find none.
    ASSERT_TRUE(sleeper.waitForFinished(5000));
    // CrashExit is how Qt reports an end by signal; a sleep that ran its full time would be a
    // normal exit.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);

    const MethodReply none = call("killProcess", named(name.toStdString()));
    EXPECT_EQ(none.kind, MethodReply::Kind::success);
    EXPECT_TRUE(none.value.isNull());
}

TEST_F(LinuxPluginTest, SetsClearsAndReadsTheSystemProxy)
{
    // Set before the proxy is switched on and read again at the very end, so one check covers both
    // startProxy and stopProxy leaving the user's list alone.
    ASSERT_TRUE(PrivateGSettings::set(kProxy, QStringLiteral("ignore-hosts"), QStringLiteral("['*.corp.invalid']")));
    EXPECT_EQ(call("isProxyEnabled").value, EncodableValue(false));

    EXPECT_EQ(call("startProxy", EncodableMap { { "port", std::int32_t { 10090 } } }).kind, MethodReply::Kind::success);
    // gsettings prints a string with its quotes, so they belong to the expected text; the port is
    // a number and has none.
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
    EXPECT_EQ(PrivateGSettings::get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")),
        QStringLiteral("10090"));
    EXPECT_EQ(call("isProxyEnabled").value, EncodableValue(true));

    EXPECT_EQ(call("stopProxy").kind, MethodReply::Kind::success);
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
    EXPECT_EQ(PrivateGSettings::get(QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("host")),
        QStringLiteral("'127.0.0.1'"))
        << "clearing only switches the mode";
    EXPECT_EQ(call("isProxyEnabled").value, EncodableValue(false));
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("ignore-hosts")), QStringLiteral("['*.corp.invalid']"));
}

TEST_F(LinuxPluginTest, RefusesBadArgumentsAndUnknownNames)
{
    // A port given as text is refused, not converted, even when it reads as a valid number.
    EXPECT_EQ(call("startProxy", EncodableMap { { "port", "10090" } }).errorCode, "INVALID_PORT");
    EXPECT_EQ(call("isProcessRunning").errorCode, "INVALID_PROCESS_NAME");
    // The argument map is there but lacks processName, and that gives the same error as no
    // arguments at all.
    EXPECT_EQ(call("killProcess", EncodableMap { { "name", "x" } }).errorCode, "INVALID_PROCESS_NAME");
    // Method names are matched with their case, so a capital G makes this one unknown.
    EXPECT_EQ(call("GetPlatformVersion").kind, MethodReply::Kind::notImplemented);
    EXPECT_EQ(call("reboot").kind, MethodReply::Kind::notImplemented);
}

TEST(LinuxPluginMissing, IsLoggedOnceAndEveryCallAnswersAnError)
{
    AppLogger logger;
    EngineHost engine(logger);
    EXPECT_FALSE(engine.start(QStringLiteral("/nonexistent-directory.invalid")));
    EXPECT_FALSE(engine.start(QStringLiteral("/nonexistent-directory.invalid")));
    // This is a reference to the live history, so the last check of the test also sees entries
    // that the calls below might add.
    const auto &history = logger.history(LogType::app);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().level, LogLevel::error);
    EXPECT_EQ(history.front().message, QStringLiteral("原生插件加载失败，相关功能不可用"));

    for (const char *method : { "isRunningAsAdmin", "runAsAdministrator" }) {
        std::optional<MethodReply> answer;
        MethodChannel(engine.clientMessenger(), "hostassist")
            .invokeMethod(
                method, {}, std::make_unique<FunctionMethodResult>([&answer](const MethodReply &r) { answer = r; }));
        // The reply has to come even without the library; a caller left without one would wait for
        // ever.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->errorCode, "PLUGIN_UNAVAILABLE");
    }
    EXPECT_EQ(history.size(), 1u);
}

// The elevated restart, with stand-ins for pkexec that behave as it does: 126 when the
// dialog was dismissed, 127 when not authorised, and becoming the program when authorised.
class Relaunch : public ::testing::Test
{
protected:
    QString script(const QString &name, const QString &body)
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("#!/bin/sh\n") + body + QStringLiteral("\n")).toUtf8());
        // Closing writes out the text and ends the write access, since Linux refuses to run a file
        // that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        return path;
    }

    // The exit callback holds this fixture's address and may run on another thread, so the fixture
    // must still exist when it does. The promise carries the values over to the test's thread.
    hostassist::LinuxBackend::Options options(const QString &pkexec)
    {
        hostassist::LinuxBackend::Options options;
        options.pkexecPath = pkexec.toStdString();
        options.exitDelay = std::chrono::milliseconds(0);
        // Records the exit and the thread it came from, in place of ending the test.
        options.exitProcess = [this](int code) { m_exit.set_value({ code, std::this_thread::get_id() }); };
        return options;
    }

    hostassist::LinuxBackend backend(const QString &pkexec) { return hostassist::LinuxBackend(options(pkexec)); }

    // The exit code and the thread that asked for the exit, once it was asked for.
    std::optional<std::pair<int, std::thread::id>> exitRequest(std::chrono::milliseconds wait)
    {
        // A wait of zero only asks whether an exit has been requested already.
        if (m_exited.wait_for(wait) != std::future_status::ready) {
            return std::nullopt;
        }
        // get() empties the future, so a test may call this again after nullopt but not after it
        // has received a value.
        return m_exited.get();
    }

    // Records what it was asked to run, then becomes another program as pkexec would.
    QString authorisingPkexec(const QString &arguments)
    {
        // printf puts each argument on a line of its own. exec then turns the shell into sleep
        // without ending it, so the caller sees a program taking over and no exit code.
        return script(
            QStringLiteral("pkexec"), QStringLiteral("printf '%s\\n' \"$@\" > '%1'\nexec sleep 1").arg(arguments));
    }

    QTemporaryDir m_dir;
    // A promise takes a single value, so a test can record one exit at most.
    std::promise<std::pair<int, std::thread::id>> m_exit;
    // Initialised from m_exit, which therefore has to be declared before it.
    std::future<std::pair<int, std::thread::id>> m_exited = m_exit.get_future();
};

TEST_F(Relaunch, ADismissedOrRefusedPromptKeepsTheProcess)
{
    struct Case {
        QString body;
        const char *code;
        std::string message;
    };
    const std::vector<Case> cases {
        { QStringLiteral("exit 126"), "UAC_CANCELLED", "User cancelled the UAC prompt." },
        { QStringLiteral("exit 127"), "EXECUTION_FAILED", "Failed to execute with error code: 127" },
    };
    for (const Case &c : cases) {
        auto elevation = backend(script(QStringLiteral("pkexec"), c.body));
        // The result is filled on failure and empty on success, so the test for an authorised
        // prompt expects false from the same call.
        const auto failure = elevation.relaunchElevated(nullptr);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, c.code);
        EXPECT_EQ(failure->message, c.message);
    }
    // Here nothing can be started at all, and the message carries 2 where the scripts above supply
    // their own exit code.
    auto missing = backend(QDir(m_dir.path()).filePath(QStringLiteral("no-such-pkexec")));
    const auto failure = missing.relaunchElevated(nullptr);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, "EXECUTION_FAILED");
    EXPECT_EQ(failure->message, "Failed to execute with error code: 2");
    // The refused relaunches have returned by now, and none of them may have asked for an exit.
    EXPECT_FALSE(exitRequest(std::chrono::milliseconds(0)));
}

TEST_F(Relaunch, AnAuthorisedPromptStartsTheProgramWithItsMarkAndThenEndsThisOne)
{
    const QString arguments = QDir(m_dir.path()).filePath(QStringLiteral("arguments"));
    auto elevation = backend(authorisingPkexec(arguments));
    EXPECT_FALSE(elevation.relaunchElevated(nullptr));
    QFile recorded(arguments);
    // The file can be read at once: the script writes it before its exec, and the relaunch reports
    // success only after that.
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // Exactly two lines are expected, the path of this executable and the mark, so an extra
    // argument would fail the test too.
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()),
        QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget() + QStringLiteral("\n--runas-admin\n"));
    // The relaunch does not end the process itself. The exit is a separate request, which leaves
    // the caller time to deliver its reply first.
    elevation.scheduleExitAfterRelaunch();
    const auto exit = exitRequest(std::chrono::seconds(10));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->first, 0);
    EXPECT_NE(exit->second, std::this_thread::get_id()) << "the exit must come after the call, not inside it";
}

// The client's wrapper over the real handler and backend: it must see the success reply and
// write its line, and the process end only afterwards, outside the call.
TEST_F(Relaunch, TheClientSeesTheSuccessBeforeTheProcessEnds)
{
    // The registration lambda captures nothing, so the options reach it through a static pointer.
    static hostassist::LinuxBackend::Options *s_options = nullptr;
    auto backendOptions = options(authorisingPkexec(QDir(m_dir.path()).filePath(QStringLiteral("arguments"))));
    s_options = &backendOptions;
    // The plug-in is registered directly in this host instead of being loaded from its library,
    // which makes room for a backend whose pkexec and exit belong to the test.
    engine::Host host;
    host.registerPlugin([](KelmarPluginRegistrar *handle) {
        hostassist::HostAssistPlugin::RegisterWithRegistrar(
            engine::PluginRegistrar::forHandle(handle), std::make_unique<hostassist::LinuxBackend>(*s_options));
    });
    AppLogger logger;
    MethodChannelHostAssist platform(host.clientMessenger());
    HostAssist assist(platform, logger);

    EXPECT_TRUE(runTask(assist.runAsAdministratorLogged()));
    const auto &history = logger.history(LogType::app);
    ASSERT_FALSE(history.empty());
    // The success line is the last entry, so nothing was logged after it by the time the call
    // returned.
    EXPECT_EQ(history.back().message, QStringLiteral("成功以管理员身份重新启动应用程序"));
    EXPECT_EQ(history.back().level, LogLevel::info);

    const auto exit = exitRequest(std::chrono::seconds(10));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->first, 0);
    // An exit on the calling thread would have come inside the call, before the client could write
    // its line.
    EXPECT_NE(exit->second, std::this_thread::get_id());
    // backendOptions ends with this test, so the static pointer must not keep its address.
    s_options = nullptr;
}
} // namespace
