#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace hostassist
{
// Why an elevated restart did not happen: the channel's error code and message.
struct ElevationError {
    std::string code;
    std::string message;
};

inline constexpr const char *kUacCancelled = "UAC_CANCELLED";
inline constexpr const char *kExecutionFailed = "EXECUTION_FAILED";
inline constexpr const char *kGetModuleFailed = "GET_MODULE_FAILED";
inline constexpr const char *kUacCancelledMessage = "User cancelled the UAC prompt.";
inline constexpr const char *kGetModuleFailedMessage = "Failed to get module file name.";
inline std::string executionFailedMessage(long code)
{
    return "Failed to execute with error code: " + std::to_string(code);
}

// The operating-system work behind the channel's methods, one implementation per platform.
// Every operation is synchronous and reports failures only the way the channel does.
class Backend
{
public:
    virtual ~Backend() = default;

    virtual bool isDialUpEnabled() = 0;
    virtual void startProxy(std::int32_t port) = 0;
    virtual void stopProxy() = 0;
    virtual bool isProxyEnabled() = 0;
    virtual bool isProcessRunning(const std::string &processName) = 0;
    // Terminates the first process of that name that can be terminated; nothing found is fine.
    virtual void killProcess(const std::string &processName) = 0;
    virtual void showConsole() = 0;
    virtual void hideConsole() = 0;
    // Starts this program again, elevated, with the single argument "--runas-admin".
    // Empty when the new instance was started.
    virtual std::optional<ElevationError> relaunchElevated(void *nativeWindow) = 0;
    // Arranges for this process to end (exit code 0, without the client's shutdown sequence)
    // after a relaunch's success reply, and returns at once: the client acts on that reply only
    // once the handler has returned, so ending the process inside the call would swallow it.
    virtual void scheduleExitAfterRelaunch() = 0;
    virtual bool isRunningAsAdmin() = 0;
    virtual std::string platformVersion() = 0;
};

// The backend of the platform the library was built for.
std::unique_ptr<Backend> createPlatformBackend();
} // namespace hostassist
