// Soak: the whole program in this process, signed in at the account sandbox, runs start/stop
// cycles through the dashboard controller against the development core. In a third of the
// cycles (drawn with a fixed seed) the core is killed with SIGKILL at a random moment of the
// cycle. It reports the open file descriptors and the resident memory after the first cycle
// and at the end, and the most cores it ever saw at once; it exits with 1 when it saw two.
//
//   dashboard_soak [cycles]      (100 by default)

#include "account_sandbox_process.h"
#include "app/modules/auth/controllers/auth_controller.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/controller_registry.h"
#include "app/widgets/app_dialogs.h"
#include "headless_application.h"
#include "program_harness.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <csignal>

namespace
{
struct Sample {
    int fds = 0;
    qint64 rssKb = 0;
    // The heap and stacks alone: clean file pages (libraries, fonts) come and go with the
    // machine's page cache, so a leak shows here first.
    qint64 anonKb = 0;
};

Sample sample()
{
    Sample s;
    s.fds = static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                s.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            } else if (line.startsWith("RssAnon:")) {
                s.anonKb = line.mid(8).trimmed().split(' ').value(0).toLongLong();
            }
        }
    }
    return s;
}

// Live cores whose parent is this process. The security check's short run of the core file
// ("--help") is not a core, nor is a process that ends while it is being read.
int coreCount()
{
    int count = 0;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (!line.contains("(libclash-helper") || rest.size() < 2 || rest[0] == "Z" || rest[0] == "X"
            || rest[1] != self) {
            continue;
        }
        // Read after the state: a process that ended in between has an empty command line.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        const QByteArray arguments = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        if (!arguments.isEmpty() && !arguments.split('\0').contains("--help")) {
            ++count;
        }
    }
    return count;
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}
} // namespace

int main(int argc, char **argv)
{
    HeadlessApplication application(argc, argv);
    const int cycles = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;

    AccountSandbox sandbox;
    if (!sandbox.startError().isEmpty()) {
        out() << "sandbox: " << sandbox.startError() << Qt::endl;
        return 2;
    }
    Program program(QStringList(8, sandbox.httpUrl()));
    runTask(program.application->start());
    ShellUi &ui = program.application->ui();
    const auto reaches = [&](const QString &route) {
        return quick::waitUntil([&] { return ui.router().currentRoute() == route; }, 30000);
    };
    if (!reaches(Router::kLogin)) {
        out() << "the login screen never came" << Qt::endl;
        return 2;
    }
    auto *auth = ui.controllers().find<AuthController>();
    auth->setLoginEmail(AccountSandbox::kDemoEmail);
    auth->setLoginPassword(AccountSandbox::kDemoPassword);
    auth->login();
    if (!reaches(Router::kHome)) {
        out() << "signing in did not lead home" << Qt::endl;
        return 2;
    }
    auto *dashboard = ui.controllers().find<DashboardController>();
    if (!dashboard || !quick::waitUntil([&] { return !dashboard->isInitializing(); }, 30000)) {
        out() << "the dashboard did not initialise" << Qt::endl;
        return 2;
    }

    QRandomGenerator random(20261214);
    int maxCores = 0;
    int manualRestarts = 0;
    int otherDialogs = 0;
    AppDialogs &dialogs = ui.dialogs();
    // What a user does: a kernel dialog (its confirm button restarts the core by hand) is
    // confirmed, any other dialog is read and closed. Also counts the cores while it waits.
    const auto tend = [&] {
        maxCores = std::max(maxCores, coreCount());
        if (!dialogs.isShowing()) {
            return;
        }
        const ShownDialog shown = dialogs.current();
        const int id = shown.id;
        if (shown.confirmText == QStringLiteral("手动重启")) {
            ++manualRestarts;
            dialogs.choose(id, QStringLiteral("confirm"));
        } else {
            ++otherDialogs;
            out() << "dialog: " << shown.title << " - " << shown.message << Qt::endl;
        }
        dialogs.closed(id);
    };
    int kills = 0;
    int startsRunning = 0;
    Sample first;
    const auto settledFor = [&](int ms) {
        // Waits while watching the core count, so that a doubled core is seen when it happens.
        return quick::waitUntil(
            [&] {
                tend();
                return !dashboard->isStarting() && !dashboard->isStopping() && !dashboard->isAutoRestarting();
            },
            ms);
    };
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const bool kill = random.bounded(3) == 0;
        const int killAfterMs = static_cast<int>(random.bounded(4000));
        dashboard->startProxy();
        // The start goes through the task queue: it shows as starting a moment later.
        quick::waitUntil(
            [&] {
                tend();
                return dashboard->isStarting() || dashboard->isRunning();
            },
            10000);
        if (kill) {
            QElapsedTimer since;
            since.start();
            quick::waitUntil(
                [&] {
                    tend();
                    return since.elapsed() >= killAfterMs;
                },
                killAfterMs + 1000);
            if (const auto pid = program.processes.childPid()) {
                ::kill(static_cast<pid_t>(*pid), SIGKILL);
                ++kills;
            }
        }
        // A kill restarts the core by itself; a kill during the start may end it as failed.
        quick::waitUntil(
            [&] {
                tend();
                return dashboard->isRunning() || !dashboard->isStarting();
            },
            90000);
        settledFor(90000);
        if (dashboard->isRunning()) {
            ++startsRunning;
            dashboard->stopProxy();
            quick::waitUntil([&] { return !dashboard->isRunning(); }, 60000);
        }
        settledFor(60000);
        maxCores = std::max(maxCores, coreCount());
        const Sample now = sample();
        if (cycle == 1) {
            first = now;
        }
        out() << "cycle " << cycle << (kill ? QStringLiteral(" (core killed after %1 ms)").arg(killAfterMs) : QString())
              << ": fds " << now.fds << ", rss " << now.rssKb << " kB (anonymous " << now.anonKb << " kB), cores "
              << coreCount() << ", most so far " << maxCores << " | " << dashboard->statusMessage() << Qt::endl;
    }
    const Sample last = sample();
    out() << "after cycle 1: fds " << first.fds << ", rss " << first.rssKb << " kB, anonymous " << first.anonKb << " kB"
          << Qt::endl;
    out() << "after cycle " << cycles << ": fds " << last.fds << ", rss " << last.rssKb << " kB, anonymous "
          << last.anonKb << " kB" << Qt::endl;
    out() << "cores killed: " << kills << ", cycles that reached running: " << startsRunning
          << ", kernel dialogs confirmed: " << manualRestarts << ", other dialogs: " << otherDialogs
          << ", most cores at once: " << maxCores << Qt::endl;
    program.application.reset();
    return maxCores > 1 ? 1 : 0;
}
