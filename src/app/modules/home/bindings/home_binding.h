#pragma once

struct ShellContext;

// Registers the home screen's controller, which picks the tab; the tabs' screens register
// their own with the home route.
void registerHomeController(ShellContext &context);
