// The whole client in this process, as the end-to-end tests run it: signs in at the account
// sandbox through the login screen, presses the power button and waits until the dashboard
// shows a running core with both monitors at work (service status every 3 s, traffic every
// second). Then it prints "仪表盘已运行" and keeps running, so that startup_bench can read its
// resident memory next to the bare window's; on SIGTERM it stops the proxy and exits.

#include "../headless_application.h"
#include "account_sandbox_process.h"
#include "program_harness.h"
#include "program_session.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace
{
volatile std::sig_atomic_t terminateAsked = 0;

void askToTerminate(int) { terminateAsked = 1; }

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}
} // namespace

int main(int argc, char **argv)
{
    HeadlessApplication application(argc, argv);
    std::signal(SIGTERM, askToTerminate);

    AccountSandbox sandbox;
    if (!sandbox.startError().isEmpty()) {
        out() << "sandbox: " << sandbox.startError() << Qt::endl;
        return 2;
    }
    Program program(QStringList(8, sandbox.httpUrl()));
    program.useOwnPorts();
    runTask(program.application->start());
    ProgramSession session(program);
    DashboardController *dashboard = session.signIn();
    if (!dashboard) {
        out() << "signing in did not reach a settled dashboard" << Qt::endl;
        return 2;
    }
    if (!session.startProxy(*dashboard)) {
        out() << "the proxy did not start:\n" << QString::fromStdString(session.story(*dashboard)) << Qt::endl;
        return 2;
    }
    const bool monitoring = quick::waitUntil(
        [&] {
            return dashboard->isRunning() && dashboard->isTrafficMonitoring() && dashboard->isServiceAvailable()
                && !dashboard->serviceStatusText().isEmpty();
        },
        20000);
    if (!monitoring) {
        out() << "the monitors did not start:\n" << QString::fromStdString(session.story(*dashboard)) << Qt::endl;
        return 2;
    }
    // The status reading comes every 3 s and the traffic reading every second: after a little
    // over 3 s both have run at least once more.
    QElapsedTimer since;
    since.start();
    quick::waitUntil([&] { return since.elapsed() >= 3500; }, 5000);
    out() << "仪表盘已运行" << Qt::endl;

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (terminateAsked != 0) {
            watch.stop();
            QCoreApplication::exit(0);
        }
    });
    watch.start(50);
    QCoreApplication::exec();

    dashboard->stopProxy();
    quick::waitUntil([&] { return !dashboard->isRunning(); }, 30000);
    program.application.reset();
    return 0;
}
