#include "app_pages.h"

#include "app/modules/auth/bindings/auth_binding.h"
#include "app/modules/connections/bindings/connections_binding.h"
#include "app/modules/dashboard/bindings/dashboard_binding.h"
#include "app/modules/home/bindings/home_binding.h"
#include "app/modules/logs/bindings/logs_binding.h"
#include "app/modules/nodes/bindings/nodes_binding.h"
#include "app/modules/settings/bindings/settings_binding.h"
#include "app/modules/welcome/bindings/welcome_binding.h"

std::vector<RouteDefinition> AppPages::routes(ShellContext &context)
{
    return {
        // The home screen's three tabs register their controllers with it; each tab is built,
        // and its controller with it, when it is first shown.
        { Router::kHome,
            [&context] {
                registerHomeController(context);
                registerDashboardController(context);
                registerConnectionsController(context);
                registerSettingsController(context);
            },
            QStringLiteral("qrc:/Kelmar/Home/HomeView.qml"), QStringLiteral("HomeController") },
        { Router::kLogin, [&context] { registerAuthController(context); },
            QStringLiteral("qrc:/Kelmar/Auth/LoginView.qml"), QStringLiteral("AuthController") },
        { Router::kRegister, [&context] { registerAuthController(context); },
            QStringLiteral("qrc:/Kelmar/Auth/RegisterView.qml"), QStringLiteral("AuthController") },
        // The first screen: its spinner turns before its checks have anything to say.
        { Router::kWelcome, [&context] { registerWelcomeController(context); },
            QStringLiteral("qrc:/Kelmar/Welcome/WelcomeView.qml"), QStringLiteral("WelcomeController"), true },
        { Router::kNodes, [&context] { registerNodesController(context); },
            QStringLiteral("qrc:/Kelmar/Nodes/NodesView.qml"), QStringLiteral("NodesController") },
        // Pushed over the home screen from the settings tab.
        { Router::kLogs, [&context] { registerLogsController(context); },
            QStringLiteral("qrc:/Kelmar/Logs/LogsView.qml"), QStringLiteral("LogsController") },
    };
}
