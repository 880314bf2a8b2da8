#pragma once

struct ShellContext;

// Registers one controller for "/login" and "/register": the registration screen finds the
// instance the login screen built. Nothing without the back end's link opener.
void registerAuthController(ShellContext &context);
