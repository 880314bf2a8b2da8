#include "account_harness.h"
#include "account_sandbox_process.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/controller_registry.h"
#include "native_gsettings_support.h"
#include "proxy_tunnel.h"
#include "sandboxed_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace
{
const QString kProxySchema = QStringLiteral("org.gnome.system.proxy");
const QString kHttpSchema = QStringLiteral("org.gnome.system.proxy.http");

TEST(DashboardInProcess, ThePowerButtonStartsRoutesCountsSurvivesACoreKillAndStops)
{
    PrivateGSettings settings;
    SandboxedProgram started(true);
    ASSERT_NO_FATAL_FAILURE(started.start());
    Program &program = started.program;
    ProgramSession &session = *started.session;
    QQuickWindow *window = session.window;
    const auto item = [&](const char *name) { return session.item(name); };

    // Sign in, then press the power button: the core gets its configuration, listens, the
    // system proxy follows.
    DashboardController *dashboard = session.signIn();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(session.startProxy(*dashboard)) << session.story(*dashboard);
    const int mixedPort = program.config.config().mixedPort.value_or(0);
    ASSERT_GT(mixedPort, 0);
    // The document holds the node passwords, the logs the e-mail address: the user's alone.
    const auto mode = [](const QString &path) {
        struct stat info {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(program.paths.mihomoConfigPath() + QStringLiteral("/kelmar.yaml")), 0600);
    EXPECT_EQ(mode(program.paths.mihomoConfigPath()), 0700);
    EXPECT_EQ(mode(program.paths.logPath()), 0700);
    const QFileInfoList logs = QDir(program.paths.logPath()).entryInfoList({ QStringLiteral("*.log") }, QDir::Files);
    EXPECT_EQ(logs.size(), 6);
    for (const QFileInfo &log : logs) {
        EXPECT_EQ(mode(log.absoluteFilePath()), 0600) << log.fileName().toStdString();
    }
    ASSERT_TRUE(quick::waitUntil(
        [&] { return PrivateGSettings::get(kProxySchema, QStringLiteral("mode")) == QStringLiteral("'manual'"); },
        15000));
    EXPECT_EQ(PrivateGSettings::get(kHttpSchema, QStringLiteral("host")), QStringLiteral("'127.0.0.1'"));
    EXPECT_EQ(PrivateGSettings::get(kHttpSchema, QStringLiteral("port")), QString::number(mixedPort));
    const QString running = QStringLiteral("运行中 - 端口: MIXED(%1)").arg(mixedPort);
    ASSERT_TRUE(quick::waitUntil([&] { return dashboard->serviceStatusText() == running; }, 15000))
        << dashboard->serviceStatusText().toStdString();
    EXPECT_TRUE(quick::shown(item("runningSection")));

    // Traffic through the mixed port shows up in the totals on screen.
    EchoServer echo;
    ASSERT_TRUE(roundTripThroughProxy(static_cast<quint16>(mixedPort), echo.port(), QByteArray(4096, 'k')));
    ASSERT_TRUE(quick::waitUntil(
        [&] {
            return dashboard->uploadTotal() != QStringLiteral("0 B")
                && dashboard->downloadTotal() != QStringLiteral("0 B");
        },
        15000))
        << dashboard->uploadTotal().toStdString() << " / " << dashboard->downloadTotal().toStdString();

    // The core dies: the automatic restart brings it back, in the same mode, running again.
    // The test waits for the restart's own outcome, which its task reports within the task's
    // time-out however busy the machine is, and then for the status line that follows it; the
    // bounds only stop a test that hangs.
    const auto corePid = program.processes.childPid();
    ASSERT_TRUE(corePid.has_value());
    const auto restartOutcome = [&] {
        for (const QString &line : dashboard->activityLog()) {
            if (line.contains(QStringLiteral("自动重启完成，所有配置已恢复"))
                || line.contains(QStringLiteral("自动重启失败: "))) {
                return line;
            }
        }
        return QString();
    };
    ::kill(static_cast<pid_t>(*corePid), SIGKILL);
    ASSERT_TRUE(quick::waitUntil([&] { return !restartOutcome().isEmpty(); }, 300000)) << session.story(*dashboard);
    ASSERT_TRUE(restartOutcome().contains(QStringLiteral("自动重启完成"))) << session.story(*dashboard);
    ASSERT_TRUE(quick::waitUntil(
        [&] {
            const auto now = program.processes.childPid();
            return now && *now != *corePid && dashboard->isRunning() && dashboard->serviceStatusText() == running;
        },
        120000))
        << session.story(*dashboard);
    EXPECT_EQ(dashboard->proxyMode(), QStringLiteral("Rule"));
    EXPECT_TRUE(roundTripThroughProxy(static_cast<quint16>(mixedPort), echo.port(), QByteArray("again")));

    // Pressed again it stops, and the system proxy is switched off.
    ASSERT_TRUE(quick::waitUntil([&] { return !dashboard->isStarting() && !dashboard->isStopping(); }, 20000));
    quick::click(*window, item("powerButtonArea"));
    ASSERT_TRUE(quick::waitUntil([&] { return !dashboard->isRunning(); }, 30000));
    ASSERT_TRUE(quick::waitUntil(
        [&] { return PrivateGSettings::get(kProxySchema, QStringLiteral("mode")) == QStringLiteral("'none'"); },
        15000));

    // At exit the core goes too.
    const auto lastCore = program.processes.childPid();
    program.application->initializer().requestExit();
    ASSERT_TRUE(quick::waitUntil([&] { return !program.exits.empty(); }, 30000));
    EXPECT_FALSE(program.processes.childPid().has_value());
    if (lastCore) {
        EXPECT_NE(::kill(static_cast<pid_t>(*lastCore), 0), 0) << "the core outlived the program's exit";
    }
}
// The core process lives on but stops answering its status requests (the development core
// leaves "getIsRunning" unanswered). The dashboard counts the silent requests and, at the third
// in a row, restarts the core instead of showing "运行中" for ever.
TEST(DashboardInProcess, AHungCoreLeavesTheRunningLineAndIsRestarted)
{
    qputenv("DEVCORE_SILENT_ACTIONS", "getIsRunning");
    struct Unset {
        ~Unset() { qunsetenv("DEVCORE_SILENT_ACTIONS"); }
    } unset;
    SandboxedProgram started;
    ASSERT_NO_FATAL_FAILURE(started.start());
    Program &program = started.program;
    ProgramSession &session = *started.session;
    DashboardController *dashboard = session.signIn();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(session.startProxy(*dashboard)) << session.story(*dashboard);

    const auto logged = [&](const QString &text) {
        const QStringList lines = dashboard->activityLog();
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
    };
    const QString running
        = QStringLiteral("运行中 - 端口: MIXED(%1)").arg(program.config.config().mixedPort.value_or(0));
    // Alive, so shown as running while the silent requests are still fewer than three.
    ASSERT_TRUE(quick::waitUntil([&] { return dashboard->serviceStatusText() == running; }, 60000))
        << session.story(*dashboard);
    ASSERT_TRUE(quick::waitUntil([&] { return logged(QStringLiteral("开始自动重启 (尝试 1/3)")); }, 120000))
        << session.story(*dashboard);
    EXPECT_TRUE(logged(QStringLiteral("实时检查：内核连续3次未响应，视为无响应")));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(logged(QStringLiteral("实时检查：内核未响应状态请求 (%1/3)").arg(n))) << n;
    }
    EXPECT_NE(dashboard->serviceStatusText(), running);
    // The restart runs its usual course and reports its outcome with its usual texts.
    ASSERT_TRUE(quick::waitUntil(
        [&] {
            return logged(QStringLiteral("自动重启完成，所有配置已恢复")) || logged(QStringLiteral("自动重启失败: "));
        },
        120000))
        << session.story(*dashboard);

    program.application->initializer().requestExit();
    ASSERT_TRUE(quick::waitUntil([&] { return !program.exits.empty(); }, 60000));
    EXPECT_FALSE(program.processes.childPid().has_value());
}
} // namespace
