/*
 * Builds the JSON entry for one proxy in the key order the core expects. toJson writes four common
 * keys first and then branches on the type, where each kind adds its own keys and defaults. The
 * helpers above it decide how an absent or empty text is handled: textOr replaces both,
 * textOrEmpty writes both as "". Record fields that the chosen kind does not use are left out
 * without an error.
 */
#include "proxy.h"

#include "core_defaults.h"

namespace
{
// Takes the fallback for an absent and for an empty value alike.
std::string textOr(const std::optional<QString> &value, const char *fallback)
{
    return value && !value->isEmpty() ? json::str(*value) : std::string(fallback);
}

// Same rule for a QString default; both branches are QString lvalues, so the choice itself copies
// nothing.
std::string textOr(const std::optional<QString> &value, const QString &fallback)
{
    return json::str(value && !value->isEmpty() ? *value : fallback);
}

std::string textOrEmpty(const std::optional<QString> &value) { return value ? json::str(*value) : std::string(); }
} // namespace

Json Proxy::toJson(const CoreDefaults &defaults) const
{
    Json out = Json::object();
    // Refers to the object stored inside out, so out must not be reassigned while entries is in
    // use.
    auto &entries = out.get_ref<Json::object_t &>();
    // A VLESS entry has the most keys; growing the ordered map one key at a time costs more.
    entries.reserve(14);
    // Each key is written once, so the ordered map's look-up before an insert is skipped.
    const auto put
        = [&entries](const char *key, Json value) { entries.Container::emplace_back(key, std::move(value)); };
    // These four go out for any type. The match below is case-sensitive, and an unlisted type ends
    // with just these keys.
    put("name", json::str(name));
    put("type", json::str(type));
    put("server", json::str(server));
    put("port", port);
    if (type == QLatin1String("ss")) {
        put("cipher", textOrEmpty(cipher));
        put("password", textOrEmpty(password));
    } else if (type == QLatin1String("vmess")) {
        put("uuid", textOrEmpty(uuid));
        put("alterId", alterId.value_or(0));
        // "auto" stands in for an absent cipher only; a present empty one is written as "". The
        // network values follow the same rule.
        put("cipher", cipher ? json::str(*cipher) : std::string("auto"));
        // The key is omitted, not written as false, when TLS is off or unset.
        if (tls.value_or(false)) {
            put("tls", true);
        }
        put("network", network ? json::str(*network) : std::string("tcp"));
    } else if (type == QLatin1String("trojan")) {
        put("password", textOrEmpty(password));
        if (serverName && !serverName->isEmpty()) {
            put("sni", json::str(*serverName));
        }
    } else if (type == QLatin1String("vless")) {
        put("uuid", textOrEmpty(uuid));
        // Fixed for this kind, as udp is below: the record's own tls value is not consulted.
        put("tls", true);
        put("network", network ? json::str(*network) : std::string("tcp"));
        put("servername", textOr(serverName, defaults.realityServerName));
        put("flow", textOr(flow, "xtls-rprx-vision"));
        put("udp", true);
        // Without a public key the whole block is dropped; with one, a missing short id is still
        // written as "".
        if (publicKey && !publicKey->isEmpty()) {
            put("reality-opts", Json { { "public-key", json::str(*publicKey) }, { "short-id", textOrEmpty(shortId) } });
        }
        // An absent list and an empty list both become ["h2"].
        put("alpn", alpn && !alpn->isEmpty() ? json::textList(*alpn) : Json::array({ "h2" }));
        put("client-fingerprint", textOr(clientFingerprint, "chrome"));
        put("smux", Json { { "enabled", false } });
    }
    return out;
}
