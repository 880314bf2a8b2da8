/*
 * Registers a factory that builds an AuthController from the shell's router, dialogs and services.
 */
#include "auth_binding.h"

#include "app/modules/auth/controllers/auth_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"

void registerAuthController(ShellContext &context)
{
    const ScreenServices *services = context.services;
    if (!services || !services->urls) {
        return;
    }
    // The lambda holds the context by reference and the services by pointer, so both must still
    // exist when it runs.
    context.controllers.lazyPut<AuthController>([&context, services] {
        return new AuthController(AuthController::Services { context.router, context.dialogs, services->logger,
            services->api, services->preferences, services->configManager, *services->urls });
    });
}
