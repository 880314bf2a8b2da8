// The core manager against the development core: what it sends, in which order, and what the
// core makes of it. The channel and the core are real; a relay records the wire.

#include "config_core_tap.h"
#include "config_manager_fixture.h"
#include "config_yaml_json.h"
#include "run_coro.h"
#include "test_dirs.h"

#include "test_core_defaults.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Methods = std::vector<std::string>;

// Runs the core manager against a live development core and checks three things side by side: the
// requests on the wire, the manager's own state, and the log lines that show which path it took.
// The fixture has the service start a launcher script written by the tap, loads three nodes and
// starts the core. A test then takes a mark, makes one manager call and reads the requests
// recorded since that mark, so the start-up traffic never mixes into an expectation. Waits inside
// the manager hang on a manual clock, which lets a test stop in the middle of a restart.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes when it goes out of scope, which frees the
    // number for the core to bind later.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

ClashServiceOptions launcherOptions(const QString &launcher)
{
    ClashServiceOptions options;
    options.coreExecutablePath = launcher;
    return options;
}

// Each test gets its own core, started at log level 3 with node B selected out of A, B and C. The
// core is up but not listening yet; tests that need the listeners call startListening first.
class ManagerWithCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing core binary
        // shows up here and not as a puzzling failure further on.
        ASSERT_TRUE(QFileInfo(QStringLiteral(KELMAR_DEVCORE)).isExecutable()) << KELMAR_DEVCORE;
        ASSERT_TRUE(s.service->serverPort());
        tap = std::make_unique<CoreTap>(*s.service->serverPort());
        // The service was given only the launcher's path at construction. The script itself has to
        // exist before startup runs it.
        ASSERT_TRUE(tap->writeLauncher(launcher, QStringLiteral(KELMAR_DEVCORE)));

        AppConfigModel config = s.configManager->config();
        config.mixedPort = freePort();
        s.configManager->updateConfig(config);
        // The nodes point at a local listener, so the core's latency probe has something to reach.
        nodeServer.listen(QHostAddress::LocalHost, 0);
        nodes = { testNode(1, QStringLiteral("A"), QStringLiteral("shadowsocks"), nodeServer.serverPort()),
            testNode(2, QStringLiteral("B"), QStringLiteral("vmess"), nodeServer.serverPort()),
            testNode(3, QStringLiteral("C"), QStringLiteral("trojan"), nodeServer.serverPort()) };
        s.configManager->setNodeList(nodes);
        // B is deliberately not the first node, so a group that begins with B proves that the
        // selection decided the order.
        s.configManager->setSelectedNode(nodes[1]);
        // Level 3 differs from the level 2 that a full restart uses, so the tests can tell which
        // of the two launched the core.
        ASSERT_TRUE(runTask(s.service->startup(s.paths.mihomoPath(), 3)));
    }

    void TearDown() override { runTask(s.service->shutdown()); }

    void startListening()
    {
        // The configuration goes first: the core has to know its ports and proxies before it is
        // told to listen.
        ASSERT_TRUE(runTask(s.manager->updateConfig()));
        ASSERT_TRUE(runTask(s.manager->startClash()));
    }

    [[nodiscard]] QString coreLog() const
    {
        return QString::fromUtf8(testfs::read(s.paths.logPath() + QStringLiteral("/ffi/devcore.log")));
    }

    // The order of these members matters. The launcher path needs the directory, and the services
    // take the path while they are constructed. Destruction runs the other way round, so the tap
    // goes before the services.
    QTemporaryDir launcherDir;
    QString launcher = launcherDir.filePath(QStringLiteral("core-launcher.sh"));
    ManagerServices s { launcherOptions(launcher) };
    std::unique_ptr<CoreTap> tap;
    QTcpServer nodeServer;
    std::vector<NodeModel> nodes;
};

TEST_F(ManagerWithCore, UpdateSendsTheWrittenDocumentWithTheSelectedNode)
{
    const auto start = tap->mark();
    ASSERT_TRUE(runTask(s.manager->updateConfig()));

    // The whole list is compared, so an extra request fails the test just as a missing or
    // misplaced one does.
    EXPECT_EQ(tap->methodsSince(start), (Methods { "forceGc", "getProfile", "updateConfig" }));
    const Json request = tap->lastData("updateConfig", start);
    ASSERT_TRUE(request.is_object()) << request.dump();
    EXPECT_EQ(request["profile-id"], "kelmar");
    // Comparing dumps compares text, which makes the order of the keys count as well as their
    // values.
    EXPECT_EQ(request["params"].dump(),
        Json({ { "is-patch", false }, { "selected-map", { { "Proxy", "B" } } },
                 { "test-url", json::str(testCoreDefaults().latencyTestUrl) }, { "override-dns", false } })
            .dump());
    // The socket's JSON and the file's YAML are one tree.
    EXPECT_EQ(request["config"].dump(), yamltest::toJson(YAML::LoadFile(s.profileFile().toStdString())).dump());
    // The selected node moves to the front, the others keep their list order and DIRECT closes the
    // group: A, B, C with B selected gives B, A, C, DIRECT.
    EXPECT_EQ(request["config"]["proxy-groups"][0]["proxies"], Json::array({ "B", "A", "C", "DIRECT" }));
    EXPECT_EQ(request["config"]["mode"], "rule");
    // An object sorted by key would begin with "config", so this shows that the order of insertion
    // survives the trip.
    EXPECT_EQ(request.begin().key(), "profile-id");
    // The bundle's core defaults the test installed, not the built-in ones.
    EXPECT_EQ(request["config"]["geox-url"]["geoip"], json::str(testCoreDefaults().geoxGeoip));
    EXPECT_EQ(request["config"]["dns"]["nameserver"], json::textList(testCoreDefaults().mainlandDohResolvers));

    // No nodes: nothing is written and nothing is sent.
    QFile::remove(s.profileFile());
    // The file was removed just before, so finding it again would mean that the refused update
    // wrote it.
    s.configManager->setNodeList({});
    const auto empty = tap->mark();
    EXPECT_FALSE(runTask(s.manager->updateConfig()));
    EXPECT_FALSE(QFileInfo::exists(s.profileFile()));
    EXPECT_TRUE(tap->methodsSince(empty).empty());
}

TEST_F(ManagerWithCore, SwitchModeSendsTheMappingOfTheMode)
{
    startListening();

    auto from = tap->mark();
    // Mode names are matched with their case: "Global" is refused here, while "global" is accepted
    // below. The refusal comes before any request is sent.
    EXPECT_FALSE(runTask(s.manager->switchMode(QStringLiteral("Global"))));
    EXPECT_EQ(s.manager->errorMessage(), QStringLiteral("无效的模式: Global"));
    EXPECT_TRUE(tap->methodsSince(from).empty());

    from = tap->mark();
    EXPECT_TRUE(runTask(s.manager->switchMode(QStringLiteral("direct"))));
    // Old connections are closed before the new mode is sent. Direct mode needs no node, so no
    // changeProxy follows.
    EXPECT_EQ(tap->methodsSince(from), (Methods { "closeConnections", "forceGc", "getProfile", "updateConfig" }));
    Json request = tap->lastData("updateConfig", from);
    EXPECT_EQ(request["params"]["is-patch"], true);
    EXPECT_EQ(request["params"]["selected-map"].dump(), R"({"":""})");
    EXPECT_EQ(request["config"]["mode"], "direct");
    EXPECT_EQ(s.configManager->config().mode, QStringLiteral("direct"));
    EXPECT_EQ(s.manager->currentMode(), QStringLiteral("direct"));

    from = tap->mark();
    EXPECT_TRUE(runTask(s.manager->switchMode(QStringLiteral("global"))));
    // Global mode adds a changeProxy at the end, after the update, to point the core's GLOBAL
    // group at the selected node.
    EXPECT_EQ(tap->methodsSince(from),
        (Methods { "closeConnections", "forceGc", "getProfile", "updateConfig", "changeProxy" }));
    request = tap->lastData("updateConfig", from);
    EXPECT_EQ(request["params"]["selected-map"].dump(), R"({"GLOBAL":"B"})");
    EXPECT_EQ(tap->lastData("changeProxy", from).dump(), R"({"group-name":"GLOBAL","proxy-name":"B"})");
    // The core took the switch of its own GLOBAL group.
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("成功将节点 B 应用到 GLOBAL 组")));
}

TEST_F(ManagerWithCore, RestartWithTunWhileTheCoreAnswersOnlyUpdatesTheConfiguration)
{
    startListening();
    const auto from = tap->mark();

    // The task is kept and not run to its end, because it stops at a pause on the manual clock. It
    // is finished further down, once the clock has moved.
    auto restart = s.manager->restartClash(true);
    // The manager pauses after stopping the listeners so the TUN interface is released.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.clock.sleeperCount() == 1; }, 10000));
    Methods beforePause = tap->methodsSince(from);
    ASSERT_FALSE(beforePause.empty());
    EXPECT_EQ(beforePause.back(), "stopListener");
    // Nothing may be reconfigured before the pause is over, so at this point the stop is the last
    // request and no update has gone out.
    EXPECT_EQ(std::count(beforePause.begin(), beforePause.end(), "updateConfig"), 0);

    // A second mark at the pause separates the requests of the stop from those of the new start.
    const auto afterPause = tap->mark();
    s.clock.advance(500ms);
    EXPECT_TRUE(runTask(std::move(restart)));

    const Methods after = tap->methodsSince(afterPause);
    // Only the first four requests are pinned. More may follow them, but the listener must start
    // after the update.
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(Methods(after.begin(), after.begin() + 4),
        (Methods { "forceGc", "getProfile", "updateConfig", "startListener" }));
    const Json request = tap->lastData("updateConfig", afterPause);
    // A restart sends a full configuration, whereas a mode switch sends a patch.
    EXPECT_EQ(request["params"]["is-patch"], false);
    EXPECT_EQ(request["config"]["tun"]["enable"], true);
    EXPECT_EQ(request["config"]["tun"]["stack"], "gvisor");
    EXPECT_EQ(s.configManager->config().tun->value("enable", false), true);
    EXPECT_TRUE(s.manager->isTunMode());
    EXPECT_TRUE(s.manager->isRunning());
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("进程正常运行，只需更新配置")));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("确保Clash监听器正常工作...")));
    // The absence of this line is what tells the short path from the full one, which logs it.
    EXPECT_FALSE(s.logged(LogLevel::info, QStringLiteral("执行完整重启流程")));
}

TEST_F(ManagerWithCore, RestartAfterTheCoreDiedTakesTheFullPathAtLogLevel2)
{
    startListening();
    const auto pid = s.processes->childPid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
    // The kill is seen only after the event loop has run, so the test polls until the service
    // itself reports the core as gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runTask(s.service->isCoreRunning()); }, 10000));
    EXPECT_EQ(runTask(s.manager->getServiceStatusInfo())["status"], "process_stopped");

    EXPECT_TRUE(runTask(s.manager->restartClash(false))) << s.manager->errorMessage().toStdString();
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("检测到进程未运行或服务不可用，需要重启进程")));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("执行完整重启流程")));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("确保Clash监听器正在运行...")));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("启动Clash Core进程, 日志级别: 2")));
    // The core's own log confirms that the level reached the process, not just the manager's
    // message about it.
    EXPECT_TRUE(coreLog().contains(QStringLiteral("日志级别 2"))) << coreLog().toStdString();

    const Json status = runTask(s.manager->getServiceStatusInfo());
    EXPECT_EQ(status["status"], "running");
    EXPECT_EQ(status["ports"]["mixed"], *s.configManager->config().mixedPort);
    EXPECT_EQ(status["connection"]["connected"], true);
}

TEST_F(ManagerWithCore, RestartAfterTheChannelWasShutDownStopsAndStartsAgain)
{
    startListening();
    // Unlike the killed core above, this one is shut down in an orderly way, and the service loses
    // its initialised flag. The restart must then bring up both the process and the channel.
    runTask(s.service->shutdown());
    ASSERT_FALSE(s.service->isInitialized());

    EXPECT_TRUE(runTask(s.manager->restartClash(false))) << s.manager->errorMessage().toStdString();
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("停止现有的Clash服务...")));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("启动Clash Core进程, 日志级别: 2")));
    EXPECT_TRUE(s.service->isInitialized());
    EXPECT_TRUE(runTask(s.manager->isServiceAvailable()));
    EXPECT_EQ(s.manager->status(), ServiceStatus::running);
}

TEST_F(ManagerWithCore, LatencyIsMeasuredOnlyWhileTheListenersRun)
{
    startListening();
    const int delay = runTask(s.manager->testNodeLatency(QStringLiteral("C")));
    // Zero counts as a measurement, since the node is a listener on this machine. Failure is -1.
    EXPECT_GE(delay, 0) << s.manager->errorMessage().toStdString();

    ASSERT_TRUE(runTask(s.manager->stopClash()));
    const auto from = tap->mark();
    // The manager refuses by itself once the listeners are stopped; the empty list of requests
    // shows that the core was not asked.
    EXPECT_EQ(runTask(s.manager->testNodeLatency(QStringLiteral("C"))), -1);
    EXPECT_EQ(s.manager->errorMessage(), QStringLiteral("Clash 未运行"));
    EXPECT_TRUE(tap->methodsSince(from).empty());
}
} // namespace
