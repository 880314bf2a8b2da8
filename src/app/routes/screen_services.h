#pragma once

#include "app/core/service_tasks/types/task_services.h"

class ApiService;
class AppConfigManager;
class AppLogger;
class AutostartEntry;
class ErrorHandlerService;
class ClashManager;
class ClashService;
class Clock;
class DirectoryOpener;
class PasswordManager;
class PathManager;
class PortUtils;
class ProxyManager;
class ServiceTaskManager;
class SharedPreferencesUtil;
class TrayManagerWrapper;
class AppLanguage;
class UrlLauncher;

// The services the screens' controllers are built over. The program passes its single
// instances; tests and the screenshot tool pass private ones on temporary directories.
struct ScreenServices {
    AppLogger &logger;
    Clock &clock;
    PathManager &paths;
    AppConfigManager &configManager;
    SharedPreferencesUtil &preferences;
    ApiService &api;
    ClashService &clashService;
    ClashManager &clashManager;
    ServiceTaskManager &taskManager;
    TaskServices taskServices;
    ProxyManager &proxyManager;
    // The welcome and login screens' services; their screens register nothing without them.
    PortUtils *ports = nullptr;
    ErrorHandlerService *errors = nullptr;
    UrlLauncher *urls = nullptr;
    // The settings screen's services; it registers nothing without them.
    PasswordManager *passwords = nullptr;
    DirectoryOpener *directories = nullptr;
    AutostartEntry *autostart = nullptr;
    // The tray that shows the dashboard's proxy and offers its quick actions; none leaves the
    // tray to its own entries.
    TrayManagerWrapper *tray = nullptr;
    // The screens' language; none leaves it as the program started with it.
    AppLanguage *language = nullptr;
};
