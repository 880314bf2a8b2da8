#include "linux_backend.h"

#include "child_process.h"
#include "gnome_proxy_settings.h"
#include "process_table.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace hostassist
{
namespace
{
// pkexec's own exit codes: 126 when the user dismissed the authentication dialog, 127 when
// authorisation failed or could not be obtained.
constexpr int kPkexecDismissed = 126;

std::string commandName(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string selfExecutable()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}
} // namespace

LinuxBackend::LinuxBackend()
    : LinuxBackend(Options {})
{
}

LinuxBackend::LinuxBackend(Options options)
    : m_options(std::move(options))
{
    if (!m_options.exitProcess) {
        m_options.exitProcess = [](int code) {
            std::fflush(nullptr);
            _exit(code);
        };
    }
}

bool LinuxBackend::isDialUpEnabled() { return false; }

void LinuxBackend::startProxy(std::int32_t port)
{
    // Like the Windows setter, nothing is reported: the reply is success either way.
    for (const auto &command : gnome::enableCommands(port)) {
        runChild(command, m_options.settingsTimeout);
    }
}

void LinuxBackend::stopProxy()
{
    for (const auto &command : gnome::disableCommands()) {
        runChild(command, m_options.settingsTimeout);
    }
}

bool LinuxBackend::isProxyEnabled()
{
    const ChildResult mode = runChild(gnome::modeQuery(), m_options.settingsTimeout);
    return mode.exitCode == 0 && gnome::trimmed(mode.output) == "'manual'";
}

bool LinuxBackend::isProcessRunning(const std::string &processName) { return !processesNamed(processName).empty(); }

void LinuxBackend::killProcess(const std::string &processName)
{
    for (pid_t pid : processesNamed(processName)) {
        if (kill(pid, SIGKILL) == 0) {
            return; // the first one that could be stopped
        }
    }
}

void LinuxBackend::showConsole() { }

void LinuxBackend::hideConsole() { }

std::optional<ElevationError> LinuxBackend::relaunchElevated(void *)
{
    const std::string executable = selfExecutable();
    if (executable.empty()) {
        return ElevationError { kGetModuleFailed, kGetModuleFailedMessage };
    }
    int error = 0;
    const pid_t pid = spawnChild({ m_options.pkexecPath, executable, "--runas-admin" }, error);
    if (pid < 0) {
        return ElevationError { kExecutionFailed, executionFailedMessage(error) };
    }
    // pkexec asks for authorisation and then becomes the program. Until one of the two
    // happens this blocks, as the elevation prompt does on Windows. The child has already
    // executed pkexec when the spawn returns, so a change of its command name means that
    // the program now runs in its place.
    const std::string waitingName = commandName(pid);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (code == 0) {
                return std::nullopt; // it ran, and has already finished
            }
            if (code == kPkexecDismissed) {
                return ElevationError { kUacCancelled, kUacCancelledMessage };
            }
            return ElevationError { kExecutionFailed, executionFailedMessage(code) };
        }
        if (done < 0 && errno != EINTR) {
            return ElevationError { kExecutionFailed, executionFailedMessage(errno) };
        }
        const std::string current = commandName(pid);
        if (!current.empty() && current != waitingName) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void LinuxBackend::scheduleExitAfterRelaunch()
{
    // The client goes on with the reply on this thread once the call returns. The plug-in has
    // no way into the client's event loop here, so a thread of its own ends the process after
    // the delay; _exit takes no lock that the UI thread could be holding.
    try {
        std::thread([exit = m_options.exitProcess, delay = m_options.exitDelay] {
            std::this_thread::sleep_for(delay);
            exit(0);
        }).detach();
    } catch (const std::system_error &) {
        // Without a thread, ending now still beats leaving two instances running.
        m_options.exitProcess(0);
    }
}

bool LinuxBackend::isRunningAsAdmin() { return geteuid() == 0; }

std::string LinuxBackend::platformVersion()
{
    utsname system {};
    if (uname(&system) != 0) {
        return "Linux ";
    }
    return std::string(system.sysname) + " " + system.release;
}

std::unique_ptr<Backend> createPlatformBackend() { return std::make_unique<LinuxBackend>(); }
} // namespace hostassist
