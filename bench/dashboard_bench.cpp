// The dashboard's monitors, measured on the whole program in this process: signed in at the
// account sandbox, the development core started by the power button's operation. The figure is
// the CPU time (user + system, from /proc/self/stat) the process uses over one minute on the
// running dashboard, next to one minute on the stopped dashboard. It reports; it asserts nothing.

#include "account_sandbox_process.h"
#include "app/modules/auth/controllers/auth_controller.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/controller_registry.h"
#include "headless_application.h"
#include "program_harness.h"

#include <QFile>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{
constexpr int kWindowMs = 60000;

// CPU seconds used so far by this process: user and system time, fields 14 and 15.
double cpuSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it start past the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds used while the event loop runs for `ms`.
double cpuOver(int ms)
{
    const double before = cpuSeconds();
    QTest::qWait(ms);
    return cpuSeconds() - before;
}

void DashboardMonitorsCpu(benchmark::State &state)
{
    AccountSandbox sandbox;
    if (!sandbox.startError().isEmpty()) {
        state.SkipWithError(sandbox.startError().toStdString().c_str());
        return;
    }
    QStringList servers;
    for (int i = 0; i < 8; ++i) {
        servers.append(sandbox.httpUrl());
    }
    Program program(servers);
    runTask(program.application->start());
    ShellUi &ui = program.application->ui();
    const auto reaches = [&](const QString &route) {
        return quick::waitUntil([&] { return ui.router().currentRoute() == route; }, 30000);
    };
    if (!reaches(Router::kLogin)) {
        state.SkipWithError("the login screen never came");
        return;
    }
    auto *auth = ui.controllers().find<AuthController>();
    auth->setLoginEmail(AccountSandbox::kDemoEmail);
    auth->setLoginPassword(AccountSandbox::kDemoPassword);
    auth->login();
    if (!reaches(Router::kHome)) {
        state.SkipWithError("signing in did not lead home");
        return;
    }
    auto *dashboard = ui.controllers().find<DashboardController>();
    if (!dashboard || !quick::waitUntil([&] { return !dashboard->isInitializing(); }, 30000)) {
        state.SkipWithError("the dashboard did not initialise");
        return;
    }
    QTest::qWait(5000);

    for (auto _ : state) {
        const double idle = cpuOver(kWindowMs);
        dashboard->startProxy();
        if (!quick::waitUntil([&] { return dashboard->isRunning() && dashboard->isTrafficMonitoring(); }, 60000)) {
            state.SkipWithError("the proxy did not start");
            return;
        }
        // Past the start's own work: the notifications and the delayed steps.
        QTest::qWait(5000);
        const double running = cpuOver(kWindowMs);
        // What shows that the monitors ran through the minute.
        QTextStream(stderr) << "running: " << dashboard->serviceStatusText() << " | up " << dashboard->uploadSpeed()
                            << " | total down " << dashboard->downloadTotal() << '\n';
        state.counters["stopped_cpu_s"] = idle;
        state.counters["running_cpu_s"] = running;
        state.counters["stopped_pct_of_core"] = idle * 100000.0 / kWindowMs;
        state.counters["running_pct_of_core"] = running * 100000.0 / kWindowMs;
        state.counters["monitors_pct_of_core"] = (running - idle) * 100000.0 / kWindowMs;
        state.SetIterationTime(kWindowMs / 1000.0);
        dashboard->stopProxy();
        quick::waitUntil([&] { return !dashboard->isRunning(); }, 30000);
    }
    program.application.reset();
}
BENCHMARK(DashboardMonitorsCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char **argv)
{
    HeadlessApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
