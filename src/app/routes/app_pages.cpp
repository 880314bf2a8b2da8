/*
 * Connects each route to the bindings that prepare its controllers. Entering a route runs its
 * lambda, and the home, settings, welcome and auth bindings then store a factory in the registry
 * under the controller's type. The controller itself is built at the first lookup, so a factory
 * reads the context at that later moment.
 */
#include "app_pages.h"

#include "app/modules/auth/controllers/auth_controller.h"
#include "app/modules/connections/bindings/connections_binding.h"
#include "app/modules/dashboard/bindings/dashboard_binding.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/modules/nodes/bindings/nodes_binding.h"
#include "app/modules/settings/controllers/settings_controller.h"
#include "app/modules/welcome/controllers/welcome_controller.h"
#include "controller_registry.h"
#include "screen_services.h"
#include "shell_context.h"

void HomeBinding::dependencies(ShellContext &context)
{
    ControllerRegistry &registry = context.controllers;
    // The registry owns this factory, so the captured reference stays valid for as long as the
    // factory exists.
    registry.lazyPut<HomeController>([&registry] { return new HomeController(registry); });
}

void DashboardBinding::dependencies(ShellContext &context) { registerDashboardController(context); }

void ConnectionsBinding::dependencies(ShellContext &context) { registerConnectionsController(context); }

void SettingsBinding::dependencies(ShellContext &context)
{
    const ScreenServices *services = context.services;
    // The factory dereferences passwords and directories, so both must be present before it is
    // registered. Otherwise the type stays unregistered and a lookup yields null.
    if (!services || !services->passwords || !services->directories) {
        return;
    }
    // The services pointer is copied now, but its members are read when the controller is built.
    // The checks above therefore hold only if those members are not cleared in between.
    context.controllers.lazyPut<SettingsController>([&context, services] {
        return new SettingsController(
            SettingsServices { services->configManager, services->paths, *services->passwords, services->api,
                *services->directories, context.dialogs, context.notifications, context.router, services->logger });
    });
}

void WelcomeBinding::dependencies(ShellContext &context)
{
    const ScreenServices *services = context.services;
    // Ports, errors and urls are the members this factory dereferences, hence the three checks.
    if (!services || !services->ports || !services->errors || !services->urls) {
        return;
    }
    context.controllers.lazyPut<WelcomeController>([&context, services] {
        return new WelcomeController(WelcomeController::Services { context.router, context.dialogs, services->logger,
            services->clock, services->configManager, services->api, services->preferences, *services->ports,
            *services->errors, *services->urls });
    });
}

void AuthBinding::dependencies(ShellContext &context)
{
    const ScreenServices *services = context.services;
    if (!services || !services->urls) {
        return;
    }
    // Entering the second of the two auth routes changes nothing here: lazyPut finds the type
    // registered and keeps the first factory.
    context.controllers.lazyPut<AuthController>([&context, services] {
        return new AuthController(AuthController::Services { context.router, context.dialogs, services->logger,
            services->api, services->preferences, services->configManager, *services->urls });
    });
}

// The lambdas hold the context by reference, so it must outlive the returned table and the
// factories registered through it.
std::vector<RouteDefinition> AppPages::routes(ShellContext &context)
{
    // The welcome, login, register and nodes screens and the three home tabs register their
    // controllers here as they are built; until then their routes show placeholders.
    return {
        { Router::kHome,
            [&context] {
                // One entry prepares the home screen and its tabs together. On a later entry,
                // lazyPut keeps the existing home and settings factories, while instances owned by
                // the departed entry are closed and built afresh on lookup.
                HomeBinding::dependencies(context);
                DashboardBinding::dependencies(context);
                ConnectionsBinding::dependencies(context);
                SettingsBinding::dependencies(context);
            } },
        { Router::kLogin, [&context] { AuthBinding::dependencies(context); } },
        { Router::kRegister, [&context] { AuthBinding::dependencies(context); } },
        { Router::kWelcome, [&context] { WelcomeBinding::dependencies(context); } },
        { Router::kNodes, [&context] { registerNodesController(context); } },
    };
}
