// The connections tab in its states over a scripted core.
#include "app/core/app_logger.h"
#include "app/modules/connections/controllers/connections_controller.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "fake_connections_backend.h"
#include "manual_clock.h"
#include "screenshot_support.h"
#include "text_check.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

using namespace screenshots;

namespace
{
// Connections of every kind the card tells apart: inbound types, with and without a chain,
// a rule with and without its payload, a process path, byte counts in each unit.
std::vector<Json> sampleConnections(const QDateTime &now)
{
    const auto startedAgo
        = [&now](int seconds) { return now.addSecs(-seconds).toUTC().toString(Qt::ISODateWithMs).toStdString(); };
    Json web = connectionJson("c1", "www.example.invalid", startedAgo(95));
    web["metadata"]["type"] = "HTTPS";
    web["metadata"]["processPath"] = "/usr/lib/firefox/firefox";
    web["chains"] = { "Proxy", "日本 东京 01" };
    // What the core reports: a node's name, a host name long enough to be cut short.
    TextCheck::userData({ QStringLiteral("日本 东京 01"),
        QStringLiteral("updates.example.invalid-with-a-rather-long-host-name.invalid") });
    web["rule"] = "DomainSuffix";
    web["rulePayload"] = "example.invalid";
    web["upload"] = 18432;
    web["download"] = 5347737;

    Json socks = connectionJson("c2", "", startedAgo(40));
    socks["metadata"]["type"] = "Socks5";
    socks["metadata"]["destinationIP"] = "127.0.0.1";
    socks["metadata"]["destinationPort"] = 8443;
    socks["metadata"]["processPath"] = R"(C:\Program Files\Client\client.exe)";
    socks["upload"] = "512";
    socks["download"] = "900";

    Json dns = connectionJson("c3", "dns.example.invalid", startedAgo(12));
    dns["metadata"]["type"] = "udp";
    dns["metadata"]["network"] = "udp";
    dns["metadata"]["destinationPort"] = "53";
    dns["chains"] = Json::array();
    dns["upload"] = 64;
    dns["download"] = 128;

    Json plain = connectionJson("c4", "updates.example.invalid-with-a-rather-long-host-name.invalid", startedAgo(3));
    plain["chains"] = { "DIRECT" };
    plain["rule"] = "Match";
    return { web, socks, dns, plain };
}
} // namespace

// Core stopped, no connections, the list, and both close dialogs.
bool connectionsStates(const QDir &out)
{
    ManualClock clock(QDateTime::currentDateTime());
    AppLogger logger { clock };
    FakeConnectionsBackend backend;
    backend.running = false;
    ShellUi ui(logger, clock);
    ConnectionsController *controller = nullptr;
    ui.controllers().lazyPut<ConnectionsController>([&]() -> ConnectionsController * {
        controller
            = new ConnectionsController(ConnectionsController::Services { backend, ui.notifications(), logger, clock });
        return controller;
    });
    QQuickWindow *window = showWindow(ui);
    if (!window) {
        return false;
    }
    Pictures shot(*window, out);
    // The controller reads the core's state at its 5-second tick.
    const auto tick = [&] {
        for (int i = 0; i < 5; ++i) {
            clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
    };

    if (!showHomeTab(ui, 1)) {
        return false;
    }
    shot("connections-core-stopped");

    backend.running = true;
    tick();
    shot("connections-empty");

    for (const Json &connection : sampleConnections(clock.now())) {
        backend.push(requestEvent(connection));
    }
    shot("connections-list");
    if (controller) {
        // The field shows the search it holds.
        controller->shownConnections()->setFilterText(QStringLiteral("firefox"));
        shot("connections-filtered");
        controller->shownConnections()->setFilterText(QString());
    }

    QQuickItem *view = itemNamed(window->contentItem(), QStringLiteral("connectionsTab"));
    if (view) {
        QMetaObject::invokeMethod(view, "askClose", Q_ARG(QVariant, QStringLiteral("c4")),
            Q_ARG(QVariant, QStringLiteral("updates.example.invalid")));
        shot("connections-close-dialog");
        if (QObject *dialog = view->findChild<QObject *>(QStringLiteral("closeConnectionDialog"))) {
            QMetaObject::invokeMethod(dialog, "accept");
        }
        shot("connections-closed-notification");
    }

    backend.running = false;
    tick();
    shot("connections-core-stopped-with-list");
    window->hide();
    return shot.allWritten();
}
