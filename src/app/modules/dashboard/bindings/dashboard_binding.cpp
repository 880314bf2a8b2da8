#include "dashboard_binding.h"

#include "app/core/app_logger.h"
#include "app/core/path_manager.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/modules/dashboard/controllers/dashboard_tray.h"
#include "app/modules/dashboard/controllers/live_dashboard_backend.h"
#include "app/routes/controller_registry.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"
#include "app/utils/security_helper.h"

#include <QDir>

void registerDashboardController(ShellContext &context)
{
    if (!context.services || !context.services->urls) {
        return;
    }
    context.controllers.lazyPut<DashboardController>([&context]() -> DashboardController * {
        const ScreenServices &services = *context.services;
        const QDir bundle(services.paths.assetDirectory());
        // The bundle sits at {program directory}/data/bundle.
        const QString appDirectory = QDir::cleanPath(bundle.absoluteFilePath(QStringLiteral("../..")));
        auto security = std::make_unique<SecurityHelper>(services.logger,
            bundle.absoluteFilePath(QStringLiteral("assets/config/security_software.json")), appDirectory);
        auto *trustDialog = new SecurityTrustDialog(security->getTrustDirectorySuggestions(), context.notifications);
        auto backend = std::make_unique<LiveDashboardBackend>(services.clashService, services.clashManager,
            services.proxyManager, services.api, services.paths, *security, *trustDialog);
        auto *controller = new DashboardController(DashboardServices { *backend, services.configManager,
            services.preferences, services.taskManager, services.taskServices, context.dialogs, context.notifications,
            context.router, services.logger, services.clock, *services.urls });
        controller->adopt(std::move(security), std::move(backend), trustDialog);
        if (services.tray) {
            // Owned by the controller, and gone with it.
            new DashboardTray(*controller, *services.tray);
        }
        return controller;
    });
}
