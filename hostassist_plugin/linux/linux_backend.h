#pragma once

#include "../backend.h"

#include <chrono>
#include <functional>

namespace hostassist
{
// The backend that lets the client work here: GNOME proxy settings for the system proxy,
// /proc for processes, pkexec for the elevated restart, effective uid 0 for "administrator".
class LinuxBackend final : public Backend
{
public:
    // What a test may replace; the defaults are the real ones.
    struct Options {
        // Taken by absolute path: the program that grants root must not come from PATH.
        std::string pkexecPath = "/usr/bin/pkexec";
        // Called on a thread of its own.
        std::function<void(int exitCode)> exitProcess;
        // How long after the success reply of a relaunch the process ends.
        std::chrono::milliseconds exitDelay { 300 };
        std::chrono::milliseconds settingsTimeout { 5000 };
    };

    LinuxBackend();
    explicit LinuxBackend(Options options);

    bool isDialUpEnabled() override;
    void startProxy(std::int32_t port) override;
    void stopProxy() override;
    bool isProxyEnabled() override;
    bool isProcessRunning(const std::string &processName) override;
    void killProcess(const std::string &processName) override;
    void showConsole() override;
    void hideConsole() override;
    std::optional<ElevationError> relaunchElevated(void *nativeWindow) override;
    void scheduleExitAfterRelaunch() override;
    bool isRunningAsAdmin() override;
    std::string platformVersion() override;

private:
    Options m_options;
};
} // namespace hostassist
