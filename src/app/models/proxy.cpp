#include "proxy.h"

#include "core_defaults.h"

namespace
{
std::string textOr(const std::optional<QString> &value, const char *fallback)
{
    return value && !value->isEmpty() ? json::str(*value) : std::string(fallback);
}

std::string textOr(const std::optional<QString> &value, const QString &fallback)
{
    return json::str(value && !value->isEmpty() ? *value : fallback);
}

std::string textOrEmpty(const std::optional<QString> &value) { return value ? json::str(*value) : std::string(); }
} // namespace

Json Proxy::toJson(const CoreDefaults &defaults) const
{
    Json out = Json::object();
    // A VLESS entry has the most keys; growing the ordered map one key at a time costs more.
    out.get_ref<Json::object_t &>().reserve(14);
    out["name"] = json::str(name);
    out["type"] = json::str(type);
    out["server"] = json::str(server);
    out["port"] = port;
    if (type == QLatin1String("ss")) {
        out["cipher"] = textOrEmpty(cipher);
        out["password"] = textOrEmpty(password);
    } else if (type == QLatin1String("vmess")) {
        out["uuid"] = textOrEmpty(uuid);
        out["alterId"] = alterId.value_or(0);
        out["cipher"] = cipher ? json::str(*cipher) : std::string("auto");
        if (tls.value_or(false)) {
            out["tls"] = true;
        }
        out["network"] = network ? json::str(*network) : std::string("tcp");
    } else if (type == QLatin1String("trojan")) {
        out["password"] = textOrEmpty(password);
        if (serverName && !serverName->isEmpty()) {
            out["sni"] = json::str(*serverName);
        }
    } else if (type == QLatin1String("vless")) {
        out["uuid"] = textOrEmpty(uuid);
        out["tls"] = true;
        out["network"] = network ? json::str(*network) : std::string("tcp");
        out["servername"] = textOr(serverName, defaults.realityServerName);
        out["flow"] = textOr(flow, "xtls-rprx-vision");
        out["udp"] = true;
        if (publicKey && !publicKey->isEmpty()) {
            out["reality-opts"]
                = Json { { "public-key", json::str(*publicKey) }, { "short-id", textOrEmpty(shortId) } };
        }
        out["alpn"] = alpn && !alpn->isEmpty() ? json::textList(*alpn) : Json::array({ "h2" });
        out["client-fingerprint"] = textOr(clientFingerprint, "chrome");
        out["smux"] = Json { { "enabled", false } };
    }
    return out;
}
