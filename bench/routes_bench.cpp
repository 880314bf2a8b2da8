// Each screen's first showing in the whole program, in-process against the account sandbox:
// the time from the route's push to the first frame that holds its view, and for the screens
// opened twice, the second push too (its view file then read and compiled already). Likewise the
// first dialog of the run and a second, from the call that shows it to the frame that holds it. Welcome is
// built with the window; login is pushed by the start-up checks, home by signing in, the others
// as a user opens them. It reports; it asserts nothing.
//
//   routes_bench [--runs N]    N fresh programs, one after the other; the figures are medians

#include "account_sandbox_process.h"
#include "app/base/async.h"
#include "app/widgets/app_dialogs.h"
#include "headless_application.h"
#include "program_harness.h"
#include "program_session.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace
{
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Times from the router's next push (or replacement) of a route to the first frame swapped
// after the route's view is in the scene and visible. The window is asked for at the push: the
// program makes it during its start.
class PushToFrame
{
public:
    PushToFrame(Router &router, std::function<QQuickWindow *()> window)
        : m_router(router)
        , m_window(std::move(window))
    {
    }

    // Starts watching for `route`'s view; `act` then pushes it, or leads to its push.
    std::optional<double> measure(const QString &route, const char *viewName, const std::function<void()> &act)
    {
        struct Watch {
            QElapsedTimer sincePush;
            QMetaObject::Connection frames;
            std::optional<double> ms;
        };
        // frameSwapped may come from the render thread, queued: the watch outlives this call.
        const auto watch = std::make_shared<Watch>();
        const QString name = QString::fromUtf8(viewName);
        const auto onPush = [this, watch, route, name](const QString &pushed) {
            QQuickWindow *window = m_window();
            if (pushed != route || watch->frames || !window) {
                return;
            }
            watch->sincePush.start();
            watch->frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [watch, window, name] {
                if (!watch->ms && quick::shown(quick::find(*window, name))) {
                    watch->ms = static_cast<double>(watch->sincePush.nsecsElapsed()) / 1e6;
                }
            });
        };
        const auto pushes = QObject::connect(&m_router, &Router::pushed, &m_router, onPush);
        const auto replacements = QObject::connect(&m_router, &Router::replacedAll, &m_router, onPush);
        act();
        (void)quick::waitUntil([&] { return watch->ms.has_value(); }, 30000);
        QObject::disconnect(watch->frames);
        QObject::disconnect(pushes);
        QObject::disconnect(replacements);
        return watch->ms;
    }

private:
    Router &m_router;
    std::function<QQuickWindow *()> m_window;
};

// An error dialog, for its first showing; the choice does not matter here.
QCoro::Task<> showErrorDialog(AppDialogs &dialogs)
{
    (void)co_await dialogs.showError(QStringLiteral("routes_bench"), QStringLiteral("routes_bench"), QString(), {});
}

// Milliseconds from `act` to the first frame swapped with the item named `name` shown.
std::optional<double> toFrameShowing(QQuickWindow &window, const char *name, const std::function<void()> &act)
{
    struct Watch {
        QElapsedTimer since;
        std::optional<double> ms;
    };
    const auto watch = std::make_shared<Watch>();
    const QString itemName = QString::fromUtf8(name);
    const auto frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [watch, &window, itemName] {
        if (!watch->ms && quick::shown(quick::find(window, itemName))) {
            watch->ms = static_cast<double>(watch->since.nsecsElapsed()) / 1e6;
        }
    });
    watch->since.start();
    act();
    window.requestUpdate();
    (void)quick::waitUntil([&] { return watch->ms.has_value(); }, 30000);
    QObject::disconnect(frames);
    return watch->ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// One program from start to the last screen: each figure under its name, or false when a step
// did not get there.
bool runOnce(const AccountSandbox &sandbox, std::map<QString, std::vector<double>> &figures)
{
    Program program(QStringList(8, sandbox.httpUrl()));
    program.useOwnPorts();
    Router &router = program.application->ui().router();
    PushToFrame timing(router, [&program] { return program.application->ui().window(); });
    const auto record = [&](const char *name, std::optional<double> ms) {
        if (ms) {
            figures[QString::fromUtf8(name)].push_back(*ms);
        } else {
            out() << "no frame for " << name << Qt::endl;
        }
        QQuickWindow *window = program.application->ui().window();
        return ms.has_value() && window && quick::settled(*window);
    };
    const auto pushAndBack = [&](const QString &route, const char *view, const char *name) {
        const bool shown = record(name, timing.measure(route, view, [&] { router.push(route); }));
        router.back();
        return shown && quick::settled(*program.application->ui().window());
    };

    if (!record("login, from the start-up checks",
            timing.measure(Router::kLogin, "loginView", [&] { runTask(program.application->start()); }))) {
        return false;
    }
    ProgramSession session(program);
    if (!pushAndBack(Router::kRegister, "registerView", "register, first")
        || !pushAndBack(Router::kRegister, "registerView", "register, again")) {
        return false;
    }
    DashboardController *dashboard = nullptr;
    if (!record(
            "home, from signing in", timing.measure(Router::kHome, "homeView", [&] { dashboard = session.signIn(); }))
        || !dashboard) {
        return false;
    }
    // The first dialog of the run, and a second: an error shown over home and confirmed.
    const auto dialogAndClose = [&](const char *name) {
        QQuickWindow &window = *program.application->ui().window();
        const bool shown = record(name, toFrameShowing(window, "dialogCard", [&] {
            async::startDetached(
                showErrorDialog(program.application->ui().dialogs()), QStringLiteral("routes_bench dialog"));
        }));
        quick::click(window, quick::find(window, QStringLiteral("dialogConfirmButton")));
        return shown
            && quick::waitUntil([&] { return !quick::shown(quick::find(window, QStringLiteral("dialogCard"))); })
            && quick::settled(window);
    };
    if (!dialogAndClose("dialog, first") || !dialogAndClose("dialog, again")) {
        return false;
    }
    return pushAndBack(Router::kNodes, "nodesView", "nodes, first")
        && pushAndBack(Router::kNodes, "nodesView", "nodes, again")
        && pushAndBack(Router::kLogs, "logsView", "logs, first")
        && pushAndBack(Router::kLogs, "logsView", "logs, again");
}
} // namespace

int main(int argc, char **argv)
{
    HeadlessApplication application(argc, argv);
    int runs = 5;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size()) {
        runs = std::max(1, arguments[at + 1].toInt());
    }
    AccountSandbox sandbox;
    if (!sandbox.startError().isEmpty()) {
        out() << "sandbox: " << sandbox.startError() << Qt::endl;
        return 2;
    }
    std::map<QString, std::vector<double>> figures;
    for (int run = 0; run < runs; ++run) {
        if (!runOnce(sandbox, figures)) {
            out() << "run " << run + 1 << " did not reach its last screen" << Qt::endl;
            return 2;
        }
    }
    out() << "push to the first frame that holds the view, medians over " << runs << " runs (ms)" << Qt::endl;
    for (const auto &[name, values] : figures) {
        out() << QStringLiteral("  %1 %2").arg(name, -34).arg(median(values), 8, 'f', 1) << Qt::endl;
    }
    return 0;
}
