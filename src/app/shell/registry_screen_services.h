#pragma once

#include "app/routes/screen_services.h"

// The services the program's screens are built over: its single instances. Assembled here, above
// the routes, so that the routes and the screens need only the services they are handed.
[[nodiscard]] ScreenServices screenServicesFromRegistry();
