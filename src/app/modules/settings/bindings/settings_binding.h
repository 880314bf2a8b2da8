#pragma once

struct ShellContext;

// Registers the settings tab's controller; nothing without the back end's password store and
// file manager.
void registerSettingsController(ShellContext &context);
