// The nodes screen with 2,000 nodes in the real window: the time from the route's push to the
// first frame that shows the list, from a scroll to the list's end to its frame, and from one
// latency result to the frame that repaints its card. It reports; it asserts nothing.

#include "app/modules/nodes/controllers/nodes_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "fake_nodes_backend.h"
#include "fake_task_services.h"
#include "quick_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickStyle>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kNodes = 2000;

// Milliseconds from `action` to the next frame after `ready` holds.
double toFrame(QQuickWindow &window, const std::function<void()> &action, const std::function<bool()> &ready)
{
    // frameSwapped comes from the render thread: a call queued before the disconnect below still
    // arrives after this function has returned, when `ready`'s captures may be gone.
    struct Watch {
        bool drawn = false;
        bool over = false;
    };
    const auto watch = std::make_shared<Watch>();
    QElapsedTimer timer;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [watch, &ready] {
        if (!watch->over && !watch->drawn && ready()) {
            watch->drawn = true;
        }
    });
    timer.start();
    action();
    window.requestUpdate();
    (void)quick::waitUntil([&] { return watch->drawn; }, 10000);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    watch->over = true;
    return ms;
}

// `flagged`: every name begins with a region flag, which the cards draw as an image.
void NodesScreen2000(benchmark::State &state, bool flagged)
{
    FakeTaskWorld world;
    FakeNodesBackend backend;
    backend.coreRunning = true;
    const QString flags[] = { QStringLiteral("🇭🇰 "), QStringLiteral("🇯🇵 "), QStringLiteral("🇸🇬 "),
        QStringLiteral("🇺🇸 "), QStringLiteral("🇩🇪 "), QStringLiteral("🇬🇧 "), QStringLiteral("🇰🇷 ") };
    for (int i = 0; i < kNodes; ++i) {
        const QString flag = flagged ? flags[i % 7] : QString();
        NodeModel node = makeNode(i + 1, flag + QStringLiteral("节点 %1").arg(i + 1), QStringLiteral("trojan"));
        node.leables = QStringLiteral("标准线路");
        backend.nodes.push_back(node);
        backend.latencies.insert(*node.name, 40 + i % 400);
    }
    ShellUi ui(world.logger, world.clock);
    ui.controllers().lazyPut<NodesController>([&]() -> NodesController * {
        auto *created
            = new NodesController(NodesServices { backend, world.configManager, ui.router(), ui.notifications(),
                world.logger, world.clock, [] { return QStringLiteral("节点 1"); }, [](const QString &) {} });
        return created;
    });
    QQuickWindow *window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
    if (!window) {
        state.SkipWithError("the window could not be loaded");
        return;
    }
    window->resize(mainwindow::kWidth, mainwindow::kHeight);
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    ui.router().replaceAll(Router::kHome);
    (void)quick::settled(*window);

    double open = 0;
    double scroll = 0;
    double repaint = 0;
    int rounds = 0;
    for (auto _ : state) {
        ui.router().replaceAll(Router::kHome);
        (void)quick::settled(*window);
        const auto listShown = [&] {
            QQuickItem *list = quick::find(*window, QStringLiteral("nodesList"));
            return quick::shown(list) && list->property("count").toInt() == kNodes;
        };
        const double opened = toFrame(
            *window, [&] { ui.router().push(Router::kNodes); }, listShown);
        auto *controller = ui.controllers().find<NodesController>();
        QQuickItem *list = quick::find(*window, QStringLiteral("nodesList"));
        (void)quick::settled(*window);
        const double scrolled = toFrame(
            *window, [&] { QMetaObject::invokeMethod(list, "positionViewAtEnd"); }, [] { return true; });
        const double repainted = toFrame(
            *window, [&] { controller->testNodeLatency(kNodes - 1); },
            [&] { return controller->latency(kNodes).has_value(); });
        state.SetIterationTime((opened + scrolled + repainted) / 1000.0);
        open += opened;
        scroll += scrolled;
        repaint += repainted;
        ++rounds;
    }
    state.counters["push_to_list_ms"] = open / rounds;
    state.counters["scroll_to_end_ms"] = scroll / rounds;
    state.counters["latency_repaint_ms"] = repaint / rounds;
}
BENCHMARK_CAPTURE(NodesScreen2000, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(NodesScreen2000, flagged, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The style has to be chosen before any QML that uses the controls is loaded, and the
    // benchmark loads the window.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
