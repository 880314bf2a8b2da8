#pragma once

// The GNOME proxy settings that stand for the Windows system proxy here, as `gsettings`
// command lines. Qt-free; the plug-in runs them itself, the client's "proxy" channel runs the
// same lines as child processes of its event loop.
#include <cstdint>
#include <string>
#include <vector>

namespace hostassist::gnome
{
using Command = std::vector<std::string>;

// A value read back with `gsettings get` and what it must say.
struct Check {
    Command command;
    std::string expected;
};

// HTTP and HTTPS at 127.0.0.1:{port}, then mode "manual" last, so that the proxy is only
// switched on once it points at the right place. The ignore list is never written.
std::vector<Command> enableCommands(std::int32_t port);
// Mode "none"; host and port stay as they are.
std::vector<Command> disableCommands();
std::vector<Check> enabledChecks(std::int32_t port);
std::vector<Check> disabledChecks();
Command modeQuery();

// `gsettings get` output without the line break.
std::string trimmed(const std::string &output);
} // namespace hostassist::gnome
