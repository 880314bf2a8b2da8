#pragma once

#include <QCoroTask>

class AppConfigManager;
class AppLogger;
class AppWindowExtManager;
class ClashManager;
class ClashService;
class ConfigGenerator;
class HelperManager;
class PasswordManager;
class PathManager;
class ProxyManager;
class TrayManagerWrapper;
struct AppConfigModel;

// The long-lived services the start-up and shutdown sequences drive.
struct AppServices {
    PathManager &pathManager;
    AppLogger &logger;
    PasswordManager &passwordManager;
    HelperManager &helperManager;
    ClashService &clashService;
    ConfigGenerator &configGenerator;
    ClashManager &clashManager;
    AppWindowExtManager &windowExtManager;
    TrayManagerWrapper &trayManager;
    ProxyManager &proxyManager;
    AppConfigManager &appConfigManager;

    // Creates the single instances in the order start-up depends on.
    static AppServices fromRegistry();
};

// The program's spine: one fixed start-up sequence and the one shutdown sequence that
// every exit path runs.
class AppInitializer
{
public:
    explicit AppInitializer(const AppServices &services);

    // True when every step completed. No failure stops the window from appearing.
    QCoro::Task<bool> initialize();
    // Never throws, so the exit that follows it always happens.
    QCoro::Task<> saveAndCleanup();
    // saveAndCleanup, then leave the event loop with exit code 0. Runs once however many
    // exit paths fire.
    QCoro::Task<> shutdownAndExit();
    void resetLogFilters();

    [[nodiscard]] const AppServices &services() const { return m_services; }

private:
    void initializePaths();
    void initializeLogger();
    void initializeConfiguration();
    QCoro::Task<> initializeCore();

    AppServices m_services;
    bool m_exiting = false;
};

// Applies the log level and filters stored in the configuration to `logger`.
void applyStoredLogSettings(const AppConfigModel &config, AppLogger &logger);
