// The system proxy never outlives the program, not even a program killed with SIGKILL: the
// next start of the built program switches off what the dead one left pointing at its port,
// and leaves a proxy the user has changed since as it is. GNOME proxy settings in a private
// keyfile, the account sandbox, the development core.
//
// The program that is killed runs in a child process of this test: the test binary itself,
// running the whole program in-process (the harness of the other end-to-end tests) over the
// directory of the built program's copy, signed in and started from the dashboard. Starting
// the proxy needs the screens driven, which only works in-process; the start that mends runs
// the built program itself over the same directory and settings.
#include "account_harness.h"
#include "account_sandbox_process.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/controller_registry.h"
#include "native_gsettings_support.h"
#include "program_harness.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
const QString kProxySchema = QStringLiteral("org.gnome.system.proxy");
const QString kHttpSchema = QStringLiteral("org.gnome.system.proxy.http");
const char *kVictimTest = "SystemProxyCrash.DISABLED_ProgramKilledWithTheProxyOn";
const QString kProxyOn = QStringLiteral("PROXY-ON ");

// Run only as the child of the test below, which names the directory and the sandbox.
TEST(SystemProxyCrash, DISABLED_ProgramKilledWithTheProxyOn)
{
    const QString root = qEnvironmentVariable("KELMAR_VICTIM_ROOT");
    const QString server = qEnvironmentVariable("KELMAR_VICTIM_SERVER");
    if (root.isEmpty() || server.isEmpty()) {
        GTEST_SKIP() << "started by SystemProxyCrash tests only";
    }
    Program program(QStringList(8, server), true, root);
    program.useOwnPorts();
    runTask(program.application->start());
    QQuickWindow *window = program.application->ui().window();
    ASSERT_NE(window, nullptr);
    const auto item = [&](const char *name) { return quick::find(*window, QString::fromLatin1(name)); };
    const auto route = [&] { return program.application->ui().router().currentRoute(); };
    const auto reaches
        = [&](const QString &target) { return quick::waitUntil([&] { return route() == target; }, 20000); };
    // Signed in by an earlier run over the same directory, it goes straight home.
    ASSERT_TRUE(quick::waitUntil(
        [&] { return route() == QStringLiteral("/login") || route() == QStringLiteral("/home"); }, 20000));
    if (route() == QStringLiteral("/login")) {
        ASSERT_TRUE(quick::settled(*window));
        ASSERT_TRUE(quick::typeInto(*window, item("loginEmailField"), AccountSandbox::kDemoEmail));
        ASSERT_TRUE(quick::typeInto(*window, item("loginPasswordField"), AccountSandbox::kDemoPassword));
        quick::click(*window, item("loginButton"));
    }
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    ASSERT_TRUE(quick::settled(*window));
    auto *dashboard = program.application->ui().controllers().find<DashboardController>();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(
        quick::waitUntil([&] { return !dashboard->isInitializing() && quick::shown(item("powerButtonArea")); }, 20000));
    quick::click(*window, item("powerButtonArea"));
    ASSERT_TRUE(quick::waitUntil([&] { return dashboard->isRunning(); }, 60000))
        << dashboard->statusMessage().toStdString();
    // The system proxy follows the start; slow on a loaded machine. When it never comes, the
    // program's own account of the start is what tells why.
    const auto lastRecords = [&program] {
        const auto &records = program.logger.history(LogType::app);
        QStringList lines;
        for (std::size_t i = records.size() > 40 ? records.size() - 40 : 0; i < records.size(); ++i) {
            lines.append(records[i].toString());
        }
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_TRUE(quick::waitUntil(
        [&] { return PrivateGSettings::get(kProxySchema, QStringLiteral("mode")) == QStringLiteral("'manual'"); },
        60000))
        << "mode " << PrivateGSettings::get(kProxySchema, QStringLiteral("mode")).toStdString() << "\n"
        << dashboard->activityLog().join(QLatin1Char('\n')).toStdString() << "\n"
        << lastRecords();
    std::cout << kProxyOn.toStdString() << program.config.config().mixedPort.value_or(0) << std::endl;
    quick::waitUntil([] { return false; }, 120000); // killed long before
    FAIL() << "not killed";
}

// Starts the victim over `root` and waits until it reports the proxy on; its mixed port, or 0.
int runVictimUntilProxyOn(QProcess &victim, const QString &root, const AccountSandbox &sandbox)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELMAR_VICTIM_ROOT"), root);
    env.insert(QStringLiteral("KELMAR_VICTIM_SERVER"), sandbox.httpUrl());
    victim.setProcessEnvironment(env);
    victim.setProcessChannelMode(QProcess::MergedChannels);
    victim.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=%1").arg(QString::fromLatin1(kVictimTest)),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000 && victim.state() != QProcess::NotRunning) {
        victim.waitForReadyRead(200);
        output += victim.readAll();
        const qsizetype at = output.indexOf(kProxyOn.toLatin1());
        if (at >= 0 && output.indexOf('\n', at) > at) {
            return output.mid(at + kProxyOn.size(), output.indexOf('\n', at) - at - kProxyOn.size()).toInt();
        }
    }
    std::cerr << output.toStdString();
    return 0;
}

TEST(SystemProxyCrash, TheNextStartSwitchesOffWhatAKilledProgramLeftButNeverAProxyTheUserSet)
{
    PrivateGSettings settings;
    AccountSandbox sandbox;
    ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    const QString record = program.path(QStringLiteral("data/system_proxy_record.json"));
    QProcessEnvironment sameSettings;
    sameSettings.insert(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));

    struct Case {
        const char *name;
        QString userHost; // set by the user after the kill; empty: left as the program set it
    };
    for (const Case &c : { Case { "left as the killed program set it", QString() },
             Case { "the user pointed it at another host since", QStringLiteral("'proxy.example.invalid'") } }) {
        SCOPED_TRACE(c.name);
        QProcess victim;
        const int port = runVictimUntilProxyOn(victim, program.dir(), sandbox);
        ASSERT_GT(port, 0);
        EXPECT_TRUE(QFile::exists(record));
        victim.kill(); // SIGKILL: no shutdown sequence runs
        ASSERT_TRUE(victim.waitForFinished(10000));
        ASSERT_EQ(PrivateGSettings::get(kProxySchema, QStringLiteral("mode")), QStringLiteral("'manual'"))
            << "the killed program could not switch it off";
        ASSERT_EQ(PrivateGSettings::get(kHttpSchema, QStringLiteral("port")), QString::number(port));
        if (!c.userHost.isEmpty()) {
            ASSERT_TRUE(PrivateGSettings::set(kHttpSchema, QStringLiteral("host"), c.userHost));
        }

        QDir(program.path(QStringLiteral("data/logs"))).removeRecursively();
        program.start(sameSettings);
        const QString restored = QStringLiteral("已恢复上次运行遗留的系统代理: 127.0.0.1:%1 已清除").arg(port);
        const QString leftAlone = QStringLiteral("系统代理已不指向本程序，保持用户的设置不变");
        ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("Clash初始化完成")); }))
            << program.output().toStdString();
        const QString log = program.appLog();
        if (c.userHost.isEmpty()) {
            EXPECT_TRUE(log.contains(restored)) << log.toStdString();
            EXPECT_EQ(PrivateGSettings::get(kProxySchema, QStringLiteral("mode")), QStringLiteral("'none'"));
        } else {
            EXPECT_TRUE(log.contains(leftAlone)) << log.toStdString();
            EXPECT_FALSE(log.contains(restored));
            EXPECT_EQ(PrivateGSettings::get(kProxySchema, QStringLiteral("mode")), QStringLiteral("'manual'"));
            EXPECT_EQ(PrivateGSettings::get(kHttpSchema, QStringLiteral("host")), c.userHost);
            EXPECT_EQ(PrivateGSettings::get(kHttpSchema, QStringLiteral("port")), QString::number(port));
        }
        EXPECT_FALSE(QFile::exists(record));
        EXPECT_EQ(program.terminate(), 0);
    }
}
} // namespace
