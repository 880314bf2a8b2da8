#pragma once

// The GNOME proxy settings that stand for the Windows system proxy here, as `gsettings`
// command lines. Qt-free; the plug-in runs them itself, the client's "proxy" channel runs the
// same lines as child processes of its event loop.
#include <cstdint>
#include <map>
#include <optional>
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

// The user's own values of what enableCommands overwrites, plus the mode's automatic setup
// script, by name ("mode", "autoconfig-url", "http.host", ...), as `gsettings get` prints
// them: that text is also what `gsettings set` takes back.
using Values = std::map<std::string, std::string>;
struct Setting {
    std::string name;
    Command query;
};
// What to read, before enabling, to be able to put the user's settings back.
std::vector<Setting> userSettingQueries();

struct Restore {
    std::vector<Command> commands;
    std::vector<Check> checks;
};
// Writes `values` back, the mode last as when enabling, and the read-back that shows them
// applied. None when a value is missing or empty: half a setting is not put back.
std::optional<Restore> restoreOf(const Values &values);
// Whether `values` describe a proxy that enableCommands(port) switched on: manual, and HTTP or
// HTTPS at 127.0.0.1:{port}.
bool pointsAtLoopback(const Values &values, std::int32_t port);

// `gsettings get` output without the line break.
std::string trimmed(const std::string &output);
} // namespace hostassist::gnome
