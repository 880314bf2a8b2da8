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

std::vector<Setting> userSettingQueries()
{
    std::vector<Setting> settings;
    for (const auto &schema : addressSchemas()) {
        const std::string prefix = schema.substr(schema.rfind('.') + 1) + ".";
        for (const char *key : { "host", "port" }) {
            settings.push_back({ prefix + key, { kProgram, "get", schema, key } });
        }
    }
    settings.push_back({ "autoconfig-url", { kProgram, "get", kProxySchema, "autoconfig-url" } });
    settings.push_back({ "mode", modeQuery() });
    return settings;
}

std::optional<Restore> restoreOf(const Values &values)
{
    // The order of userSettingQueries, which already ends with the mode.
    Restore restore;
    for (const Setting &setting : userSettingQueries()) {
        const auto value = values.find(setting.name);
        if (value == values.end() || value->second.empty()) {
            return std::nullopt;
        }
        Command set = setting.query;
        set[1] = "set";
        set.push_back(value->second);
        restore.commands.push_back(std::move(set));
        restore.checks.push_back({ setting.query, value->second });
    }
    return restore;
}

bool pointsAtLoopback(const Values &values, std::int32_t port)
{
    const auto is = [&values](const std::string &name, const std::string &expected) {
        const auto value = values.find(name);
        return value != values.end() && value->second == expected;
    };
    const std::string host = std::string("'") + kHost + "'";
    const std::string number = std::to_string(port);
    return is("mode", "'manual'")
        && ((is("http.host", host) && is("http.port", number)) || (is("https.host", host) && is("https.port", number)));
}

std::string trimmed(const std::string &output)
{
    // For "'none'\n" the last kept index is 5, so six characters remain. Blank output becomes
    // empty; leading blanks stay.
    const auto end = output.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : output.substr(0, end + 1);
}
} // namespace hostassist::gnome
