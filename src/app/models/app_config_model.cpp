/*
 * Moves the stored settings between JSON and a model of optional fields, and supplies the values
 * for a first start. fromJson and toJson name the same keys, so a new field has to be added to
 * both or it is lost between loading and saving. Nested sections such as dns and tun stay JSON
 * inside the model instead of getting types of their own.
 */
#include "app_config_model.h"

namespace
{
// An object whose values must all be of one kind ("hosts": text, "log_filters": bool).
std::optional<Json> optObjectOf(
    const Json &object, const char *key, bool (Json::*isKind)() const noexcept, const char *kind)
{
    auto value = json::optObject(object, key);
    if (value) {
        // One wrong entry rejects the whole configuration, since fromJson does not catch the
        // exception: "hosts" holding {"a": 1} fails with the message that the value of "a" is not
        // text. An empty object passes.
        for (const auto &[name, item] : value->items()) {
            if (!(item.*isKind)()) {
                throw JsonShapeError(std::string("\"") + key + "\": value of \"" + name + "\" is not " + kind);
            }
        }
    }
    return value;
}
} // namespace

Json AppConfigModel::defaultDns()
{
    // The JSON library makes an object of a list whose elements are all pairs starting with a
    // string. The inner list of two plain strings does not fit that pattern and stays an array.
    return Json { { "enable", true }, { "listen", "0.0.0.0:1153" }, { "ipv6", false }, { "enhanced-mode", "fake-ip" },
        { "nameserver", { "114.114.114.114", "8.8.8.8" } },
        { "proxy-server-nameserver", { "114.114.114.114", "8.8.8.8" } } };
}

Json AppConfigModel::defaultTun()
{
    return Json { { "enable", false }, { "stack", "system" }, { "device", "brevino" }, { "auto-route", true },
        { "auto-redirect", true }, { "auto-detect-interface", true }, { "dns-hijack", { "any:53" } },
        { "inet4-route-exclude-address", { "1.0.0.0/8", "2.0.0.0/7" } } };
}

Json AppConfigModel::defaultLogFilters()
{
    // The values must stay bools, because fromJson refuses "log_filters" with another kind in it.
    return Json { { "app", true }, { "http", true }, { "mihomo", false }, { "subscribe", false }, { "helper", false },
        { "core", false } };
}

AppConfigModel AppConfigModel::defaults(const QDateTime &now)
{
    // Fields not set below, such as redirPort, rules and hosts, stay absent and so are not
    // written.
    AppConfigModel model;
    model.port = 10088;
    model.socksPort = 10089;
    model.mixedPort = 10090;
    model.allowLan = true;
    // The capital letter is for the stored form; convertToClashConfig lowers it for the core.
    model.mode = QStringLiteral("Rule");
    model.logLevel = QStringLiteral("info");
    model.ipv6 = false;
    model.externalController = QStringLiteral("127.0.0.1:10091");
    model.dns = defaultDns();
    model.tun = defaultTun();
    model.createdAt = now;
    model.updatedAt = now;
    model.logFilters = defaultLogFilters();
    model.minLogLevel = QStringLiteral("info");
    return model;
}

AppConfigModel AppConfigModel::fromJson(const Json &object)
{
    // Checked before the fields are read, so that a document that is an array, for instance, is
    // reported as "got array".
    if (!object.is_object()) {
        throw JsonShapeError(std::string("configuration: expected an object, got ") + object.type_name());
    }
    AppConfigModel model;
    model.port = json::optInt(object, "port");
    model.socksPort = json::optInt(object, "socks-port");
    model.mixedPort = json::optInt(object, "mixed-port");
    model.redirPort = json::optInt(object, "redir-port");
    model.tproxyPort = json::optInt(object, "tproxy-port");
    model.allowLan = json::optBool(object, "allow-lan");
    model.bindAddress = json::optText(object, "bind-address");
    model.mode = json::optText(object, "mode");
    model.logLevel = json::optText(object, "log-level");
    model.ipv6 = json::optBool(object, "ipv6");
    model.externalController = json::optText(object, "external-controller");
    model.secret = json::optText(object, "secret");
    // The settings inside dns and tun are picked out later, by DNS::fromConfig and Tun::fromMap.
    model.dns = json::optObject(object, "dns");
    model.tun = json::optObject(object, "tun");
    model.rules = json::optTextList(object, "rules");
    model.hosts = optObjectOf(object, "hosts", &Json::is_string, "text");
    model.createdAt = json::optDateTime(object, "created_at");
    model.updatedAt = json::optDateTime(object, "updated_at");
    model.selectedProxies = json::optObject(object, "selected_proxies");
    model.logFilters = optObjectOf(object, "log_filters", &Json::is_boolean, "a bool");
    model.minLogLevel = json::optText(object, "min_log_level");
    return model;
}

Json AppConfigModel::toJson() const
{
    // Starting from an object makes a model without fields come out as {} and not as null.
    Json out = Json::object();
    json::put(out, "port", port);
    json::put(out, "socks-port", socksPort);
    json::put(out, "mixed-port", mixedPort);
    json::put(out, "redir-port", redirPort);
    json::put(out, "tproxy-port", tproxyPort);
    json::put(out, "allow-lan", allowLan);
    json::put(out, "bind-address", bindAddress);
    json::put(out, "mode", mode);
    json::put(out, "log-level", logLevel);
    json::put(out, "ipv6", ipv6);
    json::put(out, "external-controller", externalController);
    json::put(out, "secret", secret);
    json::put(out, "dns", dns);
    json::put(out, "tun", tun);
    json::put(out, "rules", rules);
    json::put(out, "hosts", hosts);
    json::put(out, "created_at", createdAt);
    json::put(out, "updated_at", updatedAt);
    json::put(out, "selected_proxies", selectedProxies);
    json::put(out, "log_filters", logFilters);
    json::put(out, "min_log_level", minLogLevel);
    return out;
}
