#pragma once

class ApiService;
class AppConfigManager;
class AppDialogs;
class AppLogger;
class AutostartEntry;
class DirectoryOpener;
class NotificationService;
class PasswordManager;
class PathManager;
class Router;
class AppLanguage;

// Everything the settings screen is built over.
struct SettingsServices {
    AppConfigManager &configManager;
    PathManager &paths;
    PasswordManager &passwords;
    ApiService &api;
    DirectoryOpener &directoryOpener;
    AppDialogs &dialogs;
    NotificationService &notifications;
    Router &router;
    AppLogger &logger;
    AutostartEntry &autostart;
    // The "语言" row; without it the row is not shown.
    AppLanguage *language = nullptr;
};
