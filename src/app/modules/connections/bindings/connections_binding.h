#pragma once

struct ShellContext;

// Registers the connections screen's controller over the core manager and the core channel;
// nothing when the shell runs without its back end.
void registerConnectionsController(ShellContext &context);
