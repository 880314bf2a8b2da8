// The lifecycle tasks against the development core: a real child process, a real socket
// channel and a real mixed listener. Waits inside the tasks and the manager run on a scaled
// clock, so a task's seconds of pausing cost a tenth.

#include "app/adapter/node_adapter.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/core/config_generator.h"
#include "app/core/path_manager.h"
#include "app/core/service_tasks/tasks/auto_restart_task.h"
#include "app/core/service_tasks/tasks/proxy_start_task.h"
#include "app/core/service_tasks/tasks/proxy_stop_task.h"
#include "app/core/service_tasks/types/live_task_services.h"
#include "app/utils/process_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "fake_task_services.h"
#include "packages/hostassist/host_assist.h"
#include "run_coro.h"
#include "scaled_clock.h"
#include "test_core_defaults.h"
#include "test_dirs.h"

#include <QTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <gtest/gtest.h>
#include <iostream>

namespace
{
// Binding to port 0 lets the system pick an unused port. The probe closes when the function
// returns, which leaves the number free for the core to bind later.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A completed TCP connect is the whole check; no proxy traffic is sent. The wait blocks for at
// most two seconds, and a refused connection counts as not listening.
bool listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

class TasksWithCore : public ::testing::Test
{
protected:
    TasksWithCore()
    {
        paths.initialize();
        logger.initialize(paths.logPath());
        configManager.initialize();
        ClashServiceOptions options;
        options.coreExecutablePath = QStringLiteral(KELMAR_DEVCORE);
        // The service gets the system clock, while the manager and the tasks share the scaled one,
        // so waits around the real child process are not shortened. The options are moved from
        // here, so the executable path has to be set before this line.
        service = std::make_unique<ClashService>(logger, paths, processes, Clock::system(), std::move(options));
        const QString appSupport = dir.filePath(QStringLiteral("app-support"));
        // The path is captured by value because the generator keeps the callback after this
        // constructor's local is gone.
        generator
            = std::make_unique<ConfigGenerator>(paths, logger, [appSupport] { return std::optional(appSupport); });
        manager = std::make_unique<ClashManager>(
            *service, configManager, *generator, adapter, paths, logger, clock, testCoreDefaults(), &fakes.hostAssist);
        core = std::make_unique<LiveCoreManager>(*manager);
        channel = std::make_unique<LiveCoreChannel>(*service);
    }

    void SetUp() override
    {
        // The port and the node list go into the configuration before the core is started below.
        // The port is also kept in the fixture so that tests can probe the same listener.
        AppConfigModel config = configManager.config();
        mixedPort = freePort();
        config.mixedPort = mixedPort;
        configManager.updateConfig(config);
        // Gives the node a local port that accepts TCP connections, though nothing behind it
        // speaks shadowsocks. It must listen first, since serverPort() is 0 until then.
        nodeServer.listen(QHostAddress::LocalHost, 0);
        NodeModel node;
        node.id = 1;
        node.name = QStringLiteral("Local");
        node.type = QStringLiteral("shadowsocks");
        node.host = QStringLiteral("127.0.0.1");
        node.port = nodeServer.serverPort();
        configManager.setNodeList({ node });
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(runTask(service->startup(paths.mihomoPath(), 3)));
    }

    // Stops the core while the fixture's members still exist, also after a failed assertion.
    void TearDown() override { runTask(service->shutdown()); }

    // The core and its channel are live, but the system proxy and the account are fakes, so a run
    // leaves the machine's own proxy settings alone.
    TaskServices services()
    {
        return TaskServices { *core, *channel, fakes.systemProxy, fakes.account, configManager, clock, logger };
    }

    TaskResult run(ServiceTask &task) { return runTask(task.internalExecute(clock)); }

    // Stand-ins for the parts these tests do not exercise.
    struct Unused {
        struct NoElevation final : HostAssistPlatform {
            // Not a coroutine, as it has no co_ keyword: the exception leaves the call itself,
            // before anything is awaited.
            QCoro::Task<> runAsAdministrator() override { throw std::runtime_error("not in this test"); }
            QCoro::Task<std::optional<bool>> isRunningAsAdmin() override { co_return false; }
        };
        explicit Unused(AppLogger &logger, Clock &clock)
            : log(clock)
            , systemProxy(log)
            , hostAssist(platform, logger)
        {
        }
        // Members are initialised in declaration order, so the log must stay above the proxy that
        // takes it, and the platform above the host assist.
        CallLog log;
        FakeSystemProxy systemProxy;
        FakeAccount account;
        NoElevation platform;
        HostAssist hostAssist;
    };

    QTemporaryDir dir;
    // Declared ahead of the logger, configuration manager and fakes, which take it in their
    // initialisers. With a factor of 10, a 5 s pause lasts about 0.5 s.
    ScaledClock clock { 10 };
    AppLogger logger { clock };
    PathManager paths { dir.path() };
    NodeAdapter adapter { logger };
    SharedPreferencesUtil preferences { dir.filePath(QStringLiteral("prefs.ini")),
        std::make_unique<OwnerOnlyFileProtector>(), logger };
    AppConfigManager configManager { paths, logger, preferences, clock };
    ProcessManager processes { logger, dir.filePath(QStringLiteral("core.pid")) };
    std::unique_ptr<ClashService> service;
    std::unique_ptr<ConfigGenerator> generator;
    std::unique_ptr<ClashManager> manager;
    Unused fakes { logger, clock };
    std::unique_ptr<LiveCoreManager> core;
    std::unique_ptr<LiveCoreChannel> channel;
    QTcpServer nodeServer;
    quint16 mixedPort = 0;
};

TEST_F(TasksWithCore, StartThenStopOpensAndClosesTheCoresListener)
{
    int startedCalls = 0;
    ProxyStartTask start(
        QStringLiteral("start_1"), [](const QString &m) { ADD_FAILURE() << m.toStdString(); },
        [&](const QVariantMap &) { ++startedCalls; }, false, services());
    const TaskResult started = run(start);
    ASSERT_TRUE(started.isSuccess) << started.message.toStdString();
    EXPECT_EQ(started.message, QStringLiteral("代理服务启动成功，网络已就绪"));
    // Dereferencing data relies on the success assertion above, which ends the test on failure.
    EXPECT_EQ(started.data->value(QStringLiteral("networkReady")), true);
    EXPECT_EQ(startedCalls, 1);
    EXPECT_TRUE(listening(mixedPort));

    QString stopMessage;
    ProxyStopTask stop(
        true, QStringLiteral("stop_1"), [&](bool, const QString &m) { stopMessage = m; }, services());
    const TaskResult stopped = run(stop);
    EXPECT_TRUE(stopped.isSuccess) << stopped.message.toStdString();
    EXPECT_EQ(stopMessage, QStringLiteral("代理服务已停止"));
    EXPECT_EQ(fakes.log.count(QStringLiteral("clearSystemProxy")), 1);
    // The same probe succeeded before the stop, so a refusal now shows that the listener went
    // away.
    EXPECT_FALSE(listening(mixedPort));
}

TEST_F(TasksWithCore, AutoRestartBringsAKilledCoreBackInGlobalMode)
{
    ProxyStartTask start(
        QStringLiteral("start_1"), [](const QString &) {}, [](const QVariantMap &) {}, false, services());
    ASSERT_TRUE(run(start).isSuccess);
    // A missing or unreadable number becomes 0. The check below matters because kill() with 0
    // signals the test's own process group, and with -1 nearly every process it may signal.
    const pid_t pid = QString::fromUtf8(testfs::read(processes.pidFilePath())).trimmed().toInt();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    // Waits up to ten real seconds for the service to notice the death, processing events
    // meanwhile. Restarting earlier could find the killed core still counted as running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runTask(service->isCoreRunning()); }, 10000));

    int calls = 0;
    AutoRestartTask restart(
        QStringLiteral("auto_restart_1"), [&](bool, const QString &) { ++calls; }, QStringLiteral("Global"), false,
        false, services());
    const TaskResult result = run(restart);
    // Dumps the app log first, because the assertion below leaves the test on failure.
    if (!result.isSuccess) {
        for (const auto &entry : logger.history(LogType::app)) {
            std::cerr << entry.toString().toStdString() << std::endl;
        }
    }
    ASSERT_TRUE(result.isSuccess) << result.message.toStdString();
    EXPECT_EQ(result.message, QStringLiteral("自动重启成功，所有配置已恢复"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(runTask(service->isCoreRunning()));
    EXPECT_TRUE(listening(mixedPort));
    // The task was given "Global", but the stored mode is compared in lower case.
    EXPECT_EQ(configManager.config().mode, QStringLiteral("global"));
}
} // namespace
