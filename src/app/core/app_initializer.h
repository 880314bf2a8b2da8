#pragma once

#include "launch_arguments.h"

#include <QCoroTask>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppConfigManager;
class AppLogger;
class AppWindowExtManager;
class ClashManager;
class ClashService;
class ConfigGenerator;
class HelperManager;
class InstanceLock;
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
};

// The program's spine: one fixed start-up sequence and the one shutdown sequence that
// every exit path runs.
class AppInitializer
{
public:
    // Ends the event loop with an exit code; tests record the call instead.
    using ExitFunction = std::function<void(int)>;

    explicit AppInitializer(const AppServices &services, ExitFunction exit = {}, LaunchArguments launch = {});
    ~AppInitializer();

    // True when every step completed. No failure stops the window from appearing. When
    // another program holds the data directory, nothing after the paths runs and the result
    // is false; anotherInstanceHolds() then tells the caller to hand over and end.
    QCoro::Task<bool> initialize();
    // A program that started earlier over the same data directory is running.
    [[nodiscard]] bool anotherInstanceHolds() const { return m_anotherInstanceHolds; }
    // Why the data directory could not be locked for a reason other than a live holder (a
    // folder the user cannot write to, a lock file of another user's); empty otherwise. Nothing
    // after the paths ran: the caller tells the user and ends with exitWithFailure.
    [[nodiscard]] QString instanceLockFailure() const { return m_instanceLockFailure; }
    // For a launch that found the directory held: asks the holder to show its window and
    // writes one line. When the holder showed it, ends with exit code 0, without the shutdown
    // sequence (nothing here is ours), and returns true. False when no holder answered (one of
    // another user, or one that hangs): the caller tells the user and ends with a failure.
    QCoro::Task<bool> handOverToHolder();
    // Ends the event loop with `code` without the shutdown sequence: for a start that never
    // got as far as owning anything. Once, however often it is called.
    void exitWithFailure(int code);
    // The lock this program holds over its data directory; null until initialize took it.
    [[nodiscard]] InstanceLock *instanceLock() const { return m_instanceLock.get(); }
    // Never throws, so the exit that follows it always happens. A step that fails is logged
    // and the later ones still run: a failed proxy reset must not leave the core running.
    QCoro::Task<> saveAndCleanup();
    // saveAndCleanup, then let the data directory's lock go and leave the event loop with exit
    // code 0. Runs once however many exit paths fire.
    QCoro::Task<> shutdownAndExit();
    // What every exit path (tray, Alt+F4, the system's terminate request) calls. A request
    // during start-up waits for startupFinished, so that the shutdown sequence never runs
    // alongside the steps that build what it tears down.
    void requestExit();
    // The exit that follows starts the program again with `arguments`, once the shutdown
    // sequence is through and the data directory's lock is let go.
    void restartAfterShutdown(QStringList arguments) { m_restartArguments = std::move(arguments); }
    // Start-up is through (window shown, hooks installed); honours a waiting exit request.
    void startupFinished();
    void resetLogFilters();

    [[nodiscard]] const AppServices &services() const { return m_services; }

private:
    void initializePaths();
    // False when another live program holds the data directory.
    QCoro::Task<bool> acquireInstanceLock();
    void initializeLogger();
    void initializeConfiguration();
    QCoro::Task<> restoreSystemProxy();
    QCoro::Task<> initializeCore();

    AppServices m_services;
    ExitFunction m_exit;
    LaunchArguments m_launch;
    std::unique_ptr<InstanceLock> m_instanceLock;
    bool m_anotherInstanceHolds = false;
    QString m_instanceLockFailure;
    bool m_exiting = false;
    std::optional<QStringList> m_restartArguments;
    bool m_startupFinished = false;
    bool m_exitRequestedDuringStartup = false;
};

// Applies the log level and filters stored in the configuration to `logger`.
void applyStoredLogSettings(const AppConfigModel &config, AppLogger &logger);
