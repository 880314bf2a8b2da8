#include "app_pages.h"

#include "app/modules/home/controllers/home_controller.h"
#include "controller_registry.h"

void HomeBinding::dependencies(ControllerRegistry &registry)
{
    registry.lazyPut<HomeController>([&registry] { return new HomeController(registry); });
}

void DashboardBinding::dependencies(ControllerRegistry &) { }

std::vector<RouteDefinition> AppPages::routes(ControllerRegistry &registry)
{
    // The welcome, login, register and nodes screens and the three home tabs register their
    // controllers here as they are built; until then their routes show placeholders.
    return {
        { Router::kHome,
            [&registry] {
                HomeBinding::dependencies(registry);
                DashboardBinding::dependencies(registry);
            } },
        { Router::kLogin, {} },
        { Router::kRegister, {} },
        { Router::kWelcome, {} },
        { Router::kNodes, {} },
    };
}
