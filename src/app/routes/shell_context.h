#pragma once

class AppDialogs;
class AppLogger;
class Clock;
class ControllerRegistry;
class NotificationService;
class Router;
struct ScreenServices;

// What a binding hands the controllers it registers: the shell's own services (routes,
// dialogs, notifications) and, when the program runs with its back end, the services the
// screens operate on. `services` is null for the shell alone (its view tests, screenshots of
// the frame); bindings of screens that need it register nothing then.
struct ShellContext {
    Router &router;
    ControllerRegistry &controllers;
    AppDialogs &dialogs;
    NotificationService &notifications;
    AppLogger &logger;
    Clock &clock;
    const ScreenServices *services = nullptr;
};
