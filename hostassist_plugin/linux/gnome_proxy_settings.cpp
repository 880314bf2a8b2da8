/*
 * Builds the `gsettings` command lines that switch the desktop proxy on or off and the queries
 * that confirm it, without running anything. Each check pairs a query with the text expected back,
 * to be compared after trimmed has removed the line break.
 */
#include "gnome_proxy_settings.h"

namespace hostassist::gnome
{
namespace
{
constexpr const char *kProgram = "gsettings";
constexpr const char *kProxySchema = "org.gnome.system.proxy";
constexpr const char *kHost = "127.0.0.1";

const std::vector<std::string> &addressSchemas()
{
    static const std::vector<std::string> schemas { "org.gnome.system.proxy.http", "org.gnome.system.proxy.https" };
    return schemas;
}
} // namespace

std::vector<Command> enableCommands(std::int32_t port)
{
    // Port 8080 gives five commands: host and port for HTTP, the same for HTTPS, then the mode.
    std::vector<Command> commands;
    for (const auto &schema : addressSchemas()) {
        commands.push_back({ kProgram, "set", schema, "host", kHost });
        commands.push_back({ kProgram, "set", schema, "port", std::to_string(port) });
    }
    commands.push_back({ kProgram, "set", kProxySchema, "mode", "manual" });
    return commands;
}

std::vector<Command> disableCommands() { return { { kProgram, "set", kProxySchema, "mode", "none" } }; }

std::vector<Check> enabledChecks(std::int32_t port)
{
    std::vector<Check> checks { { modeQuery(), "'manual'" } };
    for (const auto &schema : addressSchemas()) {
        checks.push_back({ { kProgram, "get", schema, "host" }, std::string("'") + kHost + "'" });
        checks.push_back({ { kProgram, "get", schema, "port" }, std::to_string(port) });
    }
    return checks;
}

std::vector<Check> disabledChecks() { return { { modeQuery(), "'none'" } }; }

Command modeQuery() { return { kProgram, "get", kProxySchema, "mode" }; }

std::string trimmed(const std::string &output)
{
    // For "'none'\n" the last kept index is 5, so six characters remain. Blank output becomes
    // empty; leading blanks stay.
    const auto end = output.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : output.substr(0, end + 1);
}
} // namespace hostassist::gnome
