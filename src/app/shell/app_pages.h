#pragma once

#include "app/routes/router.h"

#include <vector>

struct ShellContext;

// The route table: each route with what entering it registers (the screens' bindings, each
// registering its controllers lazily: built on the first lookup, kept when already
// registered), its view and the controller its view is handed.
namespace AppPages
{
[[nodiscard]] std::vector<RouteDefinition> routes(ShellContext &context);
} // namespace AppPages
