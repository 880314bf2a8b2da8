/*
 * Hands the controller registry a factory that builds the connections controller over a live
 * backend made from the clash service and the clash manager.
 */
#include "connections_binding.h"

#include "app/modules/connections/controllers/connections_controller.h"
#include "app/modules/connections/controllers/live_connections_backend.h"
#include "app/routes/controller_registry.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"

void registerConnectionsController(ShellContext &context)
{
    if (!context.services) {
        return;
    }
    context.controllers.lazyPut<ConnectionsController>([&context]() -> ConnectionsController * {
        const ScreenServices &services = *context.services;
        auto backend = std::make_unique<LiveConnectionsBackend>(services.clashService, services.clashManager);
        auto *controller = new ConnectionsController(
            ConnectionsController::Services { *backend, context.notifications, services.logger, services.clock });
        // The controller already refers to *backend; moving the unique_ptr hands over ownership
        // and leaves the object at the same address.
        controller->adopt(std::move(backend));
        return controller;
    });
}
