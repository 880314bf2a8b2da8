#pragma once

#include "../backend.h"

#include <chrono>
#include <functional>

namespace hostassist
{
// The version test of "getPlatformVersion", apart from the calls that feed it.
struct OsVersion {
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long build = 0;
};
// `atLeast(major, minor, servicePackMajor)` answers like VerifyVersionInfoW with
// greater-or-equal on the three fields.
std::string platformVersionText(
    const OsVersion &reported, const std::function<bool(unsigned long, unsigned long, unsigned short)> &atLeast);

// The error reply of a relaunch that the shell refused, from its last error.
ElevationError elevationErrorFor(unsigned long lastError);

// The Win32 backend.
class WindowsBackend final : public Backend
{
public:
    // What a test may replace; the defaults are the real calls.
    struct Options {
        // The running executable's path; empty when it cannot be had.
        std::function<std::optional<std::wstring>()> modulePath;
        std::function<void(unsigned int exitCode)> exitProcess;
        // How long after the success reply of a relaunch the process ends.
        std::chrono::milliseconds exitDelay { 300 };
    };

    WindowsBackend();
    explicit WindowsBackend(Options options);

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

    // Sizes of the structures as our Windows headers define them.
    static std::size_t activeConnectionSize();

private:
    Options m_options;
};
} // namespace hostassist
