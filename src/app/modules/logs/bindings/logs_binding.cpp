/*
 * Hands the registry a factory that builds the log viewer's controller from the shell's services.
 */
#include "logs_binding.h"

#include "app/modules/logs/controllers/logs_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"

void registerLogsController(ShellContext &context)
{
    const ScreenServices *services = context.services;
    if (!services || !services->directories) {
        return;
    }
    // The factory holds context by reference and services by pointer, so both must still exist
    // when it runs.
    context.controllers.lazyPut<LogsController>([&context, services] {
        return new LogsController(
            LogsServices { services->logger, *services->directories, context.notifications, services->clock });
    });
}
