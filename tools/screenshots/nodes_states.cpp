// The nodes screen in its states over a scripted back end.
#include "app/modules/nodes/controllers/nodes_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "fake_nodes_backend.h"
#include "fake_task_services.h"
#include "screenshot_support.h"
#include "text_check.h"

#include <QCoreApplication>

using namespace screenshots;

// Each picture follows the same pattern: change the scripted back end, let the controller notice
// or tell it to fetch, let manual time pass, then take the picture. The states build on each
// other, so their order matters.
bool nodesStates(const QDir &out)
{
    FakeTaskWorld world;
    FakeNodesBackend backend;
    backend.coreRunning = true;
    const QString kinds[] = { QStringLiteral("v2ray"), QStringLiteral("trojan"), QStringLiteral("ss") };
    const QString places[] = { QStringLiteral("日本 东京"), QStringLiteral("香港"), QStringLiteral("新加坡"),
        QStringLiteral("美国 洛杉矶"), QStringLiteral("台湾"), QStringLiteral("韩国 首尔") };
    // Eight figures for nine nodes. The 0 is stored as a latency like the others, while -1 means
    // no entry is made.
    const int measured[] = { 45, 120, 250, 380, 0, -1, 88, 160 };
    for (int i = 0; i < 9; ++i) {
        // The number rises after every six places, so i = 1 gives "香港 01" and i = 7 gives "香港 02".
        // Names must stay distinct because the latencies are keyed by them.
        NodeModel node = makeNode(
            i + 1, QStringLiteral("%1 %2").arg(places[i % 6]).arg(i / 6 + 1, 2, 10, QLatin1Char('0')), kinds[i % 3]);
        node.vless = i % 2;
        if (i % 3 != 2) {
            node.leables = i == 1 ? QStringLiteral("流媒体解锁 · 低延迟 · 游戏专线 · IPv6 · 多倍率")
                                  : QStringLiteral("标准线路");
        }
        backend.nodes.push_back(node);
        // The subscription's own names and tags.
        TextCheck::userData({ *node.name, node.leables.value_or(QString()) });
        // The bound comes first, since i = 8 would read past the end of measured. That node and i
        // = 5 end up without a latency.
        if (i < 8 && measured[i] != -1) {
            backend.latencies.insert(*node.name, measured[i]);
        }
    }
    QString selected = *backend.nodes[1].name;

    ShellUi ui(world.logger, world.clock);
    // The factory and its two selection callbacks capture locals by reference, so world, backend
    // and selected are declared before ui and outlive it.
    ui.controllers().lazyPut<NodesController>([&]() -> NodesController * {
        auto *created
            = new NodesController(NodesServices { backend, world.configManager, ui.router(), ui.notifications(),
                world.logger, world.clock, [&] { return selected; }, [&](const QString &name) { selected = name; } });
        return created;
    });
    QQuickWindow *window = showWindow(ui);
    if (!window) {
        return false;
    }
    Pictures shot(*window, out);
    // Passes ten seconds of manual time in 100 steps of 100 ms, handling events before each step
    // so that work woken by one step can go on before the next.
    const auto quiet = [&] {
        for (int step = 0; step < 100; ++step) {
            QCoreApplication::processEvents();
            world.clock.advance(std::chrono::milliseconds(100));
        }
    };

    // Set before the route is pushed, so that it is already there for the screen's first fetch,
    // and completed only once the picture is taken.
    backend.fetchGate = Completion<bool>();
    ui.router().replaceAll(Router::kHome);
    ui.router().push(Router::kNodes);
    shot("nodes-initialising");
    auto *controller = ui.controllers().find<NodesController>();
    if (!controller) {
        return false;
    }
    // Completed while the optional still holds it, then emptied so that later fetches find no
    // gate.
    backend.fetchGate->complete(true);
    backend.fetchGate.reset();
    settle();
    controller->testAllNodesLatency();
    quiet();
    shot("nodes-list-latency");

    backend.fetchGate = Completion<bool>();
    controller->refreshNodes();
    shot("nodes-refreshing");
    backend.fetchGate->complete(true);
    backend.fetchGate.reset();
    quiet();

    // Nothing tells the controller about this change; it has only the manual time in quiet() to
    // find out.
    backend.coreRunning = false;
    quiet();
    shot("nodes-core-stopped");

    backend.nodes.clear();
    controller->fetchNodes();
    quiet();
    shot("nodes-empty");

    // Names as subscriptions often write them, a flag first: drawn by the system's emoji font
    // where it has one, else as the built-in images, as on Windows.
    backend.coreRunning = true;
    const QString flagged[] = { QStringLiteral("🇭🇰 香港 01"), QStringLiteral("🇯🇵 日本 东京 02"),
        QStringLiteral("🇸🇬 新加坡 01"), QStringLiteral("🇺🇸 美国 洛杉矶 01"), QStringLiteral("🇹🇼 台湾 01"),
        QStringLiteral("🇰🇷 韩国 首尔 01"), QStringLiteral("🇩🇪 德国 法兰克福 01"), QStringLiteral("🇬🇧 英国 伦敦 01") };
    for (int i = 0; i < 8; ++i) {
        backend.nodes.push_back(makeNode(100 + i, flagged[i], kinds[i % 3]));
        TextCheck::userData({ flagged[i] });
        // Runs 40, 70, 100, 130, 160 and then starts again at 40.
        backend.latencies.insert(flagged[i], 40 + 30 * (i % 5));
    }
    // The earlier selection names a node that was cleared from the list, so it moves to one of the
    // new nodes before they are fetched.
    selected = flagged[0];
    controller->fetchNodes();
    quiet();
    controller->testAllNodesLatency();
    quiet();
    shot("nodes-flags");
    window->hide();
    return shot.allWritten();
}
