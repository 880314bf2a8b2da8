#include "nodes_binding.h"

#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/modules/nodes/controllers/live_nodes_backend.h"
#include "app/modules/nodes/controllers/nodes_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"

#include <memory>

namespace
{
// The dashboard that pushed the screen, when there is one: it holds the selected node's label.
DashboardController *builtDashboard(ControllerRegistry &registry)
{
    const QString name = QString::fromLatin1(DashboardController::staticMetaObject.className());
    return registry.isBuilt(name) ? registry.find<DashboardController>() : nullptr;
}

} // namespace

void registerNodesController(ShellContext &context)
{
    if (!context.services) {
        return;
    }
    const ScreenServices &services = *context.services;
    // The registration lives as long as the shell, and with it the back end: a proxy switch
    // started by a selection finishes after the screen and its controller are gone.
    auto backend = std::make_shared<LiveNodesBackend>(services.api, services.clashManager);
    context.controllers.lazyPut<NodesController>([&context, &services, backend]() -> NodesController * {
        ControllerRegistry &registry = context.controllers;
        return new NodesController(NodesServices { *backend, services.configManager, context.router,
            context.notifications, services.logger, services.clock,
            [&registry] {
                DashboardController *dashboard = builtDashboard(registry);
                return dashboard ? dashboard->selectedNodeName() : QString();
            },
            [&registry](const QString &name) {
                if (DashboardController *dashboard = builtDashboard(registry)) {
                    dashboard->setSelectedNodeName(name);
                }
            } });
    });
}
