#pragma once

#include "app_config_model.h"
#include "core_defaults.h"
#include "json.h"
#include "node_model.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The core configuration document. Each record mirrors one section; `toJson` gives the
// section as an ordered map whose key order is the order of the written document, so the
// YAML file and the JSON sent over the socket are one tree with two renderings. Records are
// built fresh for each configuration and hold no references.

// Which protocols the core inspects to learn the real destination of a connection.
struct Sniffer {
    struct Protocol {
        QString name;
        // Text, not numbers: the core reads ranges like "8080-8880" from the same list.
        QStringList ports;
        std::optional<bool> overrideDestination;
    };

    bool enable = true;
    std::vector<Protocol> sniff;
    QStringList skipDomain;

    Sniffer();
    [[nodiscard]] Json toJson() const;
};

struct DNS {
    struct FallbackFilter {
        bool geoip = true;
        QString geoipCode = QStringLiteral("CN");
        QStringList geosite { QStringLiteral("gfw") };
        QStringList ipcidr { QStringLiteral("240.0.0.0/4"), QStringLiteral("0.0.0.0/32") };
    };

    bool enable = true;
    QString listen = QStringLiteral("0.0.0.0:1053");
    bool ipv6 = false;
    QString enhancedMode = QStringLiteral("fake-ip");
    QStringList nameserver;
    QStringList proxyServerNameserver;
    std::vector<std::pair<QString, QStringList>> nameserverPolicy;
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    QString fakeIpFilterMode = QStringLiteral("blacklist");
    QStringList fakeIpFilter;
    bool respectRules = true;
    QStringList fallback;
    FallbackFilter fallbackFilter;

    DNS();
    explicit DNS(const CoreDefaults &defaults);
    // Reads the stored "dns" map; "ipv6" comes from the top level, never from that map.
    // Throws JsonShapeError for a value of the wrong kind.
    [[nodiscard]] static DNS fromConfig(const AppConfigModel &config, const CoreDefaults &defaults);
    [[nodiscard]] Json toJson() const;
};

struct Tun {
    bool enable = false;
    QString stack = QStringLiteral("system");
    bool autoRoute = true;
    bool autoRedirect = true;
    bool autoDetectInterface = true;
    QStringList dnsHijack { QStringLiteral("any:53") };
    // Written only when present and non-empty.
    std::optional<QString> device;
    std::optional<QStringList> inet4RouteExcludeAddress;

    // Reads a "tun" map already prepared for the requested mode. Throws JsonShapeError for a
    // value of the wrong kind.
    [[nodiscard]] static Tun fromMap(const std::optional<Json> &map);
    [[nodiscard]] Json toJson() const;
};

struct ProxyGroup {
    QString name = QStringLiteral("Proxy");
    QString type = QStringLiteral("select");
    QStringList proxies;

    [[nodiscard]] Json toJson() const;
};

struct ClashConfig {
    QString logLevel = QStringLiteral("info");
    bool ipv6 = false;
    bool allowLan = true;
    QString bindAddress = QStringLiteral("0.0.0.0");
    QString mode = QStringLiteral("rule");
    int mixedPort = 7890;
    QString externalController = QStringLiteral("127.0.0.1:9090");
    QString externalUi;
    QString externalUiUrl;
    bool unifiedDelay = false;
    bool geodataMode = true;
    QString geodataLoader = QStringLiteral("memconservative");
    bool tcpConcurrent = true;
    QString findProcessMode = QStringLiteral("strict");
    QString globalClientFingerprint = QStringLiteral("chrome");
    bool storeSelected = true;
    bool storeFakeIp = true;
    // "geox-url" in the order geoip, geosite, mmdb, asn.
    QString geoxGeoip;
    QString geoxGeosite;
    QString geoxMmdb;
    QString geoxAsn;
    bool geoAutoUpdate = true;
    int geoUpdateInterval = 24;
    Sniffer sniffer;
    DNS dns;
    Tun tun;
    // Entries as the core reads them (Proxy::toJson), in node-list order.
    Json proxies = Json::array();
    std::vector<ProxyGroup> proxyGroups;
    QStringList rules;

    ClashConfig();
    explicit ClashConfig(const CoreDefaults &defaults);
    [[nodiscard]] Json toJson() const &;
    // Moves the proxy entries into the tree instead of copying them; for one-shot rendering
    // of large node lists.
    [[nodiscard]] Json toJson() &&;

    // The selector group's members: the selected name, the others in list order, "DIRECT".
    [[nodiscard]] static QStringList groupMembers(const QStringList &names, const std::optional<QString> &selectedName);

    // Names the core gives its own proxies and groups. A proxy named like one of them (or like
    // a group of the document) makes the core refuse the whole document.
    static inline const QStringList kBuiltInProxyNames = { QStringLiteral("DIRECT"), QStringLiteral("REJECT"),
        QStringLiteral("REJECT-DROP"), QStringLiteral("PASS"), QStringLiteral("COMPATIBLE"), QStringLiteral("GLOBAL") };
};

// The "tun" map one configuration is built with, from the stored section and the TUN choice of
// the call: switched on, it takes the stored values with their defaults; switched off, it keeps
// the stored section disabled, or a minimal disabled one when nothing is stored.
[[nodiscard]] Json tunSectionFor(const std::optional<Json> &stored, bool tunEnabled);
