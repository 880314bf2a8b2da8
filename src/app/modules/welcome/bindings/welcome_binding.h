#pragma once

struct ShellContext;

// Registers the welcome screen's start-up checks; nothing without the back end's port probes,
// error handler and link opener.
void registerWelcomeController(ShellContext &context);
