#include "clash_config.h"

namespace
{
template <std::size_t N> QStringList listOf(const std::array<const char *, N> &items)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(N));
    for (const char *item : items) {
        list.append(QString::fromUtf8(item));
    }
    return list;
}

QStringList fakeIpFilterPatterns()
{
    QStringList list;
    // The count only sizes the list; the loops below decide what goes in.
    list.reserve(static_cast<qsizetype>(coredefaults::fakeip::patternCount()));
    for (const auto &kind : coredefaults::fakeip::kKinds) {
        for (const char *pattern : kind) {
            list.append(QString::fromUtf8(pattern));
        }
    }
    return list;
}

Json textList(const QStringList &list) { return json::textList(list); }
} // namespace

// Ports are text because an entry may be a range, such as "8080-8880". The nullopt for TLS and
// QUIC means that toJson leaves out their override-destination key, which is different from
// writing false.
Sniffer::Sniffer()
    : sniff { { QStringLiteral("HTTP"), { QStringLiteral("80"), QStringLiteral("8080-8880") }, true },
        { QStringLiteral("TLS"), { QStringLiteral("443"), QStringLiteral("8443") }, std::nullopt },
        { QStringLiteral("QUIC"), { QStringLiteral("443"), QStringLiteral("8443") }, std::nullopt } }
    , skipDomain { QStringLiteral("Mijia Cloud") }
{
}

Json Sniffer::toJson() const
{
    Json protocols = Json::object();
    for (const auto &protocol : sniff) {
        // The double braces matter: a list holding one pair becomes the object {"ports": [...]},
        // while the bare pair would become an array.
        Json entry { { "ports", textList(protocol.ports) } };
        if (protocol.overrideDestination) {
            entry["override-destination"] = *protocol.overrideDestination;
        }
        // Keyed by name, so a second protocol of the same name would replace the first.
        protocols[json::str(protocol.name)] = std::move(entry);
    }
    return Json { { "enable", enable }, { "sniff", std::move(protocols) }, { "skip-domain", textList(skipDomain) } };
}

DNS::DNS()
    : DNS(CoreDefaults::builtIn())
{
}

// Members are initialised in the order of their declaration, not of this list. nameserver
// therefore has to be declared before proxyServerNameserver and nameserverPolicy, which copy it.
DNS::DNS(const CoreDefaults &defaults)
    : nameserver(defaults.mainlandDohResolvers)
    , proxyServerNameserver(nameserver)
    , nameserverPolicy { { QStringLiteral("geosite:cn,private"), nameserver },
        { QStringLiteral("geosite:geolocation-!cn"), listOf(coredefaults::kForeignPolicyResolvers) } }
    , fakeIpFilter(fakeIpFilterPatterns())
    , fallback(listOf(coredefaults::kFallbackResolvers))
{
}

DNS DNS::fromConfig(const AppConfigModel &config, const CoreDefaults &defaults)
{
    DNS dns(defaults);
    // Taken from the top-level setting; an "ipv6" inside the stored dns section is not looked at.
    dns.ipv6 = config.ipv6.value_or(false);
    // Only these three keys of the stored section count. The name servers come from the defaults
    // even when the section lists its own.
    if (config.dns) {
        const Json &map = *config.dns;
        dns.enable = json::optBool(map, "enable").value_or(dns.enable);
        dns.listen = json::optText(map, "listen").value_or(dns.listen);
        dns.enhancedMode = json::optText(map, "enhanced-mode").value_or(dns.enhancedMode);
    }
    return dns;
}

Json DNS::toJson() const
{
    Json policy = Json::object();
    for (const auto &[pattern, servers] : nameserverPolicy) {
        policy[json::str(pattern)] = textList(servers);
    }
    return Json { { "enable", enable }, { "listen", json::str(listen) }, { "ipv6", ipv6 },
        { "enhanced-mode", json::str(enhancedMode) }, { "nameserver", textList(nameserver) },
        { "proxy-server-nameserver", textList(proxyServerNameserver) }, { "nameserver-policy", std::move(policy) },
        { "fake-ip-range", json::str(fakeIpRange) }, { "fake-ip-filter-mode", json::str(fakeIpFilterMode) },
        { "fake-ip-filter", textList(fakeIpFilter) }, { "respect-rules", respectRules },
        { "fallback", textList(fallback) },
        { "fallback-filter",
            Json { { "geoip", fallbackFilter.geoip }, { "geoip-code", json::str(fallbackFilter.geoipCode) },
                { "geosite", textList(fallbackFilter.geosite) }, { "ipcidr", textList(fallbackFilter.ipcidr) } } } };
}

Tun Tun::fromMap(const std::optional<Json> &map)
{
    // Keys missing from the map keep the values Tun starts with. device and the excluded addresses
    // have no fallback here and stay absent.
    Tun tun;
    if (!map) {
        return tun;
    }
    tun.enable = json::optBool(*map, "enable").value_or(tun.enable);
    tun.stack = json::optText(*map, "stack").value_or(tun.stack);
    tun.autoRoute = json::optBool(*map, "auto-route").value_or(tun.autoRoute);
    tun.autoRedirect = json::optBool(*map, "auto-redirect").value_or(tun.autoRedirect);
    tun.autoDetectInterface = json::optBool(*map, "auto-detect-interface").value_or(tun.autoDetectInterface);
    tun.dnsHijack = json::optTextList(*map, "dns-hijack").value_or(tun.dnsHijack);
    tun.device = json::optText(*map, "device");
    tun.inet4RouteExcludeAddress = json::optTextList(*map, "inet4-route-exclude-address");
    return tun;
}

Json Tun::toJson() const
{
    Json out { { "enable", enable }, { "stack", json::str(stack) }, { "auto-route", autoRoute },
        { "auto-redirect", autoRedirect }, { "auto-detect-interface", autoDetectInterface },
        { "dns-hijack", textList(dnsHijack) } };
    // An empty device name is treated like an absent one and leaves no key; the same goes for an
    // empty list of excluded addresses below.
    if (device && !device->isEmpty()) {
        out["device"] = json::str(*device);
    }
    if (inet4RouteExcludeAddress && !inet4RouteExcludeAddress->isEmpty()) {
        out["inet4-route-exclude-address"] = textList(*inet4RouteExcludeAddress);
    }
    return out;
}

Json ProxyGroup::toJson() const
{
    return Json { { "name", json::str(name) }, { "type", json::str(type) }, { "proxies", textList(proxies) } };
}

ClashConfig::ClashConfig()
    : ClashConfig(CoreDefaults::builtIn())
{
}

// The core applies the first rule that matches, so MATCH, which fits everything, has to stay last.
// The targets are plain text: "Proxy" must be the name of a group in the document. With a geodata
// domain of example.com the first rule reads "DOMAIN-SUFFIX,example.com,Proxy".
ClashConfig::ClashConfig(const CoreDefaults &defaults)
    : geoxGeoip(defaults.geoxGeoip)
    , geoxGeosite(defaults.geoxGeosite)
    , geoxMmdb(defaults.geoxMmdb)
    , geoxAsn(defaults.geoxAsn)
    , dns(defaults)
    , proxyGroups { ProxyGroup {} }
    , rules { QStringLiteral("DOMAIN-SUFFIX,%1,Proxy").arg(defaults.geodataSiteDomain),
        QStringLiteral("GEOSITE,cn,DIRECT"), QStringLiteral("GEOSITE,gfw,Proxy"), QStringLiteral("GEOIP,CN,DIRECT"),
        QStringLiteral("MATCH,Proxy") }
{
    // Without nodes this gives just DIRECT, so the group has a member from the start.
    proxyGroups.front().proxies = groupMembers({}, std::nullopt);
}

namespace
{
// The node list is a separate parameter so that both toJson overloads can share this code. One of
// them moves the list out of c, so c.proxies must not be read here.
Json documentWith(const ClashConfig &c, Json proxies)
{
    // An explicit array makes a document without groups write [] and not null.
    Json groups = Json::array();
    for (const auto &group : c.proxyGroups) {
        groups.push_back(group.toJson());
    }
    return Json { { "log-level", json::str(c.logLevel) }, { "ipv6", c.ipv6 }, { "allow-lan", c.allowLan },
        { "bind-address", json::str(c.bindAddress) }, { "mode", json::str(c.mode) }, { "mixed-port", c.mixedPort },
        { "external-controller", json::str(c.externalController) }, { "external-ui", json::str(c.externalUi) },
        { "external-ui-url", json::str(c.externalUiUrl) }, { "unified-delay", c.unifiedDelay },
        { "geodata-mode", c.geodataMode }, { "geodata-loader", json::str(c.geodataLoader) },
        { "tcp-concurrent", c.tcpConcurrent }, { "find-process-mode", json::str(c.findProcessMode) },
        { "global-client-fingerprint", json::str(c.globalClientFingerprint) },
        { "profile", Json { { "store-selected", c.storeSelected }, { "store-fake-ip", c.storeFakeIp } } },
        { "geox-url",
            Json { { "geoip", json::str(c.geoxGeoip) }, { "geosite", json::str(c.geoxGeosite) },
                { "mmdb", json::str(c.geoxMmdb) }, { "asn", json::str(c.geoxAsn) } } },
        { "geo-auto-update", c.geoAutoUpdate }, { "geo-update-interval", c.geoUpdateInterval },
        { "sniffer", c.sniffer.toJson() }, { "dns", c.dns.toJson() }, { "tun", c.tun.toJson() },
        { "proxies", std::move(proxies) }, { "proxy-groups", std::move(groups) }, { "rules", textList(c.rules) } };
}
} // namespace

// Copies the node list, so the document can still be used afterwards.
Json ClashConfig::toJson() const & { return documentWith(*this, proxies); }

// Chosen for a temporary or moved document: the node list is handed over without a copy, which
// counts with thousands of nodes.
Json ClashConfig::toJson() && { return documentWith(*this, std::move(proxies)); }

// Puts the selected name first, keeps the others in order and ends with DIRECT: names A, B, C with
// B selected give B, A, C, DIRECT. Without names or without a selection the result is DIRECT
// alone, so a caller with nodes has to pass a selection to get them listed.
QStringList ClashConfig::groupMembers(const QStringList &names, const std::optional<QString> &selectedName)
{
    QStringList members;
    if (!names.isEmpty() && selectedName) {
        // Two extra places: one for DIRECT and one for a selected name that is not among names.
        members.reserve(names.size() + 2);
        members.append(*selectedName);
        for (const auto &name : names) {
            if (name != *selectedName) {
                members.append(name);
            }
        }
    }
    members.append(QStringLiteral("DIRECT"));
    return members;
}

// The two states treat stored keys differently. Switched off, the stored section is kept whole
// with only "enable" changed; switched on, a new section is built from the keys named below and
// other stored keys are dropped.
Json tunSectionFor(const std::optional<Json> &stored, bool tunEnabled)
{
    if (!tunEnabled) {
        if (!stored) {
            return Json { { "enable", false }, { "stack", "gvisor" }, { "auto-route", true } };
        }
        // Works on a copy, so the caller's stored section keeps its own "enable".
        Json section = *stored;
        section["enable"] = false;
        return section;
    }
    // A named empty object lets map be a plain reference in both cases, without copying the stored
    // section, and turns each lookup into its fallback when nothing is stored.
    const Json none = Json::object();
    const Json &map = stored ? *stored : none;
    const auto storedOr = [&map](const char *key, Json fallback) {
        const auto it = map.find(key);
        // A stored null counts as missing: {"stack": null} gives "system". Other values pass on in
        // the kind they were stored.
        return it == map.end() || it->is_null() ? std::move(fallback) : *it;
    };
    Json section { { "enable", true }, { "stack", storedOr("stack", "system") } };
    // The null fallback marks "nothing stored", so the key is left out instead of being written as
    // null.
    if (const Json device = storedOr("device", nullptr); !device.is_null()) {
        section["device"] = device;
    }
    section["auto-route"] = storedOr("auto-route", true);
    section["auto-redirect"] = storedOr("auto-redirect", true);
    section["auto-detect-interface"] = storedOr("auto-detect-interface", true);
    section["dns-hijack"] = storedOr("dns-hijack", Json::array({ "any:53" }));
    // A stored empty list is written as it is, whereas Tun::toJson leaves it out.
    if (const Json exclude = storedOr("inet4-route-exclude-address", nullptr); !exclude.is_null()) {
        section["inet4-route-exclude-address"] = exclude;
    }
    return section;
}
