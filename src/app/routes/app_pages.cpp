#include "app_pages.h"

#include "app/modules/dashboard/bindings/dashboard_binding.h"
#include "app/modules/home/controllers/home_controller.h"
#include "controller_registry.h"
#include "shell_context.h"

void HomeBinding::dependencies(ShellContext &context)
{
    ControllerRegistry &registry = context.controllers;
    registry.lazyPut<HomeController>([&registry] { return new HomeController(registry); });
}

void DashboardBinding::dependencies(ShellContext &context) { registerDashboardController(context); }

std::vector<RouteDefinition> AppPages::routes(ShellContext &context)
{
    // The welcome, login, register and nodes screens and the three home tabs register their
    // controllers here as they are built; until then their routes show placeholders.
    return {
        { Router::kHome,
            [&context] {
                HomeBinding::dependencies(context);
                DashboardBinding::dependencies(context);
            } },
        { Router::kLogin, {} },
        { Router::kRegister, {} },
        { Router::kWelcome, {} },
        { Router::kNodes, {} },
    };
}
