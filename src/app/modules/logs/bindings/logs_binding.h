#pragma once

struct ShellContext;

// Registers the log viewer's controller; nothing without the back end's file manager.
void registerLogsController(ShellContext &context);
