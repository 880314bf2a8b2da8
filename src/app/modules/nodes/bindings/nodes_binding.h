#pragma once

struct ShellContext;

// Registers the nodes screen's controller over the program's account client and core manager;
// nothing without the back end.
void registerNodesController(ShellContext &context);
