/*
 * Registers a factory that builds the WelcomeController from the shell context's services; the
 * factory runs later and keeps a reference to the context and the services pointer, so both must
 * outlive it.
 */
#include "welcome_binding.h"

#include "app/modules/welcome/controllers/welcome_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"

void registerWelcomeController(ShellContext &context)
{
    const ScreenServices *services = context.services;
    if (!services || !services->ports || !services->errors || !services->urls) {
        return;
    }
    context.controllers.lazyPut<WelcomeController>([&context, services] {
        return new WelcomeController(WelcomeController::Services { context.router, context.dialogs, services->logger,
            services->clock, services->configManager, services->api, services->preferences, *services->ports,
            *services->errors, *services->urls });
    });
}
