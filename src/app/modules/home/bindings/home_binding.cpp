/*
 * Hands the shell's registry a factory that captures it by reference, so the registry must outlive
 * that factory.
 */
#include "home_binding.h"

#include "app/modules/home/controllers/home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/shell_context.h"

void registerHomeController(ShellContext &context)
{
    ControllerRegistry &registry = context.controllers;
    registry.lazyPut<HomeController>([&registry] { return new HomeController(registry); });
}
