#pragma once

#include "router.h"

#include <vector>

struct ShellContext;

// The route table: the five routes and what entering each registers.
namespace AppPages
{
[[nodiscard]] std::vector<RouteDefinition> routes(ShellContext &context);
} // namespace AppPages

// Registrations, one per screen. Each registers its controllers lazily: built on the first
// lookup, kept when already registered.
namespace HomeBinding
{
void dependencies(ShellContext &context);
}
// Applied once at start and again with "/home". The dashboard's controller joins it when the
// dashboard is built.
namespace DashboardBinding
{
void dependencies(ShellContext &context);
}
// With "/home": the connections tab's controller, over the core manager and channel.
namespace ConnectionsBinding
{
void dependencies(ShellContext &context);
}
// The settings tab's controller; nothing without the back-end services.
namespace SettingsBinding
{
void dependencies(ShellContext &context);
}
// The welcome screen's start-up checks; nothing without the back-end services.
namespace WelcomeBinding
{
void dependencies(ShellContext &context);
}
// One controller for "/login" and "/register": the registration screen finds the instance
// the login screen built.
namespace AuthBinding
{
void dependencies(ShellContext &context);
}
