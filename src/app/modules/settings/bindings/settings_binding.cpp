/*
 * Gives the controller registry a factory that assembles a SettingsController from the shell's
 * services.
 */
#include "settings_binding.h"

#include "app/modules/settings/controllers/settings_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"

void registerSettingsController(ShellContext &context)
{
    const ScreenServices *services = context.services;
    // The factory dereferences these three pointers, so a null one has to stop the registration
    // here.
    if (!services || !services->passwords || !services->directories || !services->autostart) {
        return;
    }
    // `context` is captured by reference, so it must still exist when the factory runs.
    context.controllers.lazyPut<SettingsController>([&context, services] {
        return new SettingsController(SettingsServices { services->configManager, services->paths, *services->passwords,
            services->api, *services->directories, context.dialogs, context.notifications, context.router,
            services->logger, *services->autostart, services->language });
    });
}
