#pragma once

struct ShellContext;

// Registers the dashboard's controller over the program's services; nothing when the shell
// runs without its back end.
void registerDashboardController(ShellContext &context);
