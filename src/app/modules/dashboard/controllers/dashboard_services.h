#pragma once

#include "app/core/service_tasks/types/task_services.h"

class AppConfigManager;
class AppDialogs;
class AppLogger;
class Clock;
class DashboardBackend;
class NotificationService;
class Router;
class ServiceTaskManager;
class SharedPreferencesUtil;
class UrlLauncher;

// Everything the dashboard is built over.
struct DashboardServices {
    DashboardBackend &backend;
    AppConfigManager &configManager;
    SharedPreferencesUtil &preferences;
    ServiceTaskManager &taskManager;
    TaskServices taskServices;
    AppDialogs &dialogs;
    NotificationService &notifications;
    Router &router;
    AppLogger &logger;
    Clock &clock;
    // The account pages open through the same allow-list as every other link.
    UrlLauncher &urls;
};
