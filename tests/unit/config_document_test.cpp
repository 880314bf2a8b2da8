#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/models/clash_config.h"
#include "manual_clock.h"
#include "test_core_defaults.h"

#include <gtest/gtest.h>

namespace
{
// Makes a node of a kind the adapter converts unless another type is given. The port follows the
// id, 8001 for id 1, and everything else keeps the model's initial value.
NodeModel node(int id, const char *name, const char *type = "shadowsocks")
{
    NodeModel n;
    n.id = id;
    n.name = QString::fromUtf8(name);
    n.type = QString::fromUtf8(type);
    n.host = QStringLiteral("127.0.0.1");
    n.port = 8000 + id;
    return n;
}

// Json keeps keys in insertion order, so this returns the order in which the document is written.
std::vector<std::string> keysOf(const Json &map)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : map.items()) {
        keys.push_back(key);
    }
    return keys;
}

class ConfigDocumentTest : public ::testing::Test
{
protected:
    Json document(const std::vector<NodeModel> &nodes, const AppConfigModel &config,
        const std::optional<QString> &selectedId = std::nullopt) const
    {
        return adapter.convertToClashConfig(nodes, config, selectedId, testCoreDefaults()).toJson();
    }

    ManualClock clock;
    AppLogger logger { clock };
    NodeAdapter adapter { logger };
};

TEST_F(ConfigDocumentTest, StoredDefaultsGiveTheDocumentKeyByKeyInOrder)
{
    const Json doc = document({ node(1, "A") }, AppConfigModel::defaults(clock.now()));

    // Compares the full list, so a key that is added, lost or moved fails the test.
    EXPECT_EQ(keysOf(doc),
        (std::vector<std::string> { "log-level", "ipv6", "allow-lan", "bind-address", "mode", "mixed-port",
            "external-controller", "external-ui", "external-ui-url", "unified-delay", "geodata-mode", "geodata-loader",
            "tcp-concurrent", "find-process-mode", "global-client-fingerprint", "profile", "geox-url",
            "geo-auto-update", "geo-update-interval", "sniffer", "dns", "tun", "proxies", "proxy-groups", "rules" }));
    EXPECT_EQ(doc["mode"], "rule");
    // Comes from the stored defaults. A model with nothing set gives 7890 instead, as the next
    // test shows, so the two sets of defaults must not be confused.
    EXPECT_EQ(doc["mixed-port"], 10090);
    EXPECT_EQ(doc["external-controller"], "127.0.0.1:10091");
    EXPECT_EQ(doc["bind-address"], "0.0.0.0");
    EXPECT_EQ(doc["geo-update-interval"], 24);
    // Comparing the dumped text makes the key order inside the map count as well as the values.
    EXPECT_EQ(doc["profile"].dump(), R"({"store-selected":true,"store-fake-ip":true})");
    EXPECT_EQ(doc["geox-url"].dump(),
        Json({ { "geoip", "https://geodata.kelmar.invalid/latest/geoip.dat" },
                 { "geosite", "https://geodata.kelmar.invalid/latest/geosite.dat" },
                 { "mmdb", "https://geodata.kelmar.invalid/latest/geoip.metadb" },
                 { "asn", "https://geodata.kelmar.invalid/latest/GeoLite2-ASN.mmdb" } })
            .dump());
    EXPECT_EQ(doc["sniffer"].dump(),
        R"({"enable":true,"sniff":{"HTTP":{"ports":["80","8080-8880"],"override-destination":true},)"
        R"("TLS":{"ports":["443","8443"]},"QUIC":{"ports":["443","8443"]}},"skip-domain":["Mijia Cloud"]})");
    EXPECT_EQ(doc["proxy-groups"].dump(), R"([{"name":"Proxy","type":"select","proxies":["A","DIRECT"]}])");
    EXPECT_EQ(doc["rules"],
        Json::array({ "DOMAIN-SUFFIX,geodata.kelmar.invalid,Proxy", "GEOSITE,cn,DIRECT", "GEOSITE,gfw,Proxy",
            "GEOIP,CN,DIRECT", "MATCH,Proxy" }));

    // The stored DNS servers, ports and secret never reach the document.
    const std::string text = doc.dump();
    // A plain search through the whole text, so these values may not turn up under any key,
    // whatever its name.
    for (const char *absent : { "114.114.114.114", "10088", "10089", "socks-port", "secret", "hosts" }) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    // The stored "dns" map's listen address is used; its own "ipv6" is not.
    EXPECT_EQ(doc["dns"]["listen"], "0.0.0.0:1153");
}

TEST_F(ConfigDocumentTest, MissingSettingsFallBackToTheDocumentDefaults)
{
    // Nothing is set in this model, unlike AppConfigModel::defaults(), so each value below comes
    // from the conversion's own fallbacks.
    AppConfigModel empty;
    const Json doc = document({}, empty);
    EXPECT_EQ(doc["log-level"], "info");
    EXPECT_EQ(doc["ipv6"], false);
    EXPECT_EQ(doc["allow-lan"], true);
    EXPECT_EQ(doc["mode"], "rule");
    EXPECT_EQ(doc["mixed-port"], 7890);
    EXPECT_EQ(doc["external-controller"], "127.0.0.1:9090");

    const Json &dns = doc["dns"];
    EXPECT_EQ(keysOf(dns),
        (std::vector<std::string> { "enable", "listen", "ipv6", "enhanced-mode", "nameserver",
            "proxy-server-nameserver", "nameserver-policy", "fake-ip-range", "fake-ip-filter-mode", "fake-ip-filter",
            "respect-rules", "fallback", "fallback-filter" }));
    EXPECT_EQ(dns["enable"], true);
    EXPECT_EQ(dns["listen"], "0.0.0.0:1053");
    EXPECT_EQ(dns["enhanced-mode"], "fake-ip");
    EXPECT_EQ(dns["nameserver"],
        Json::array({ "https://doh1.kelmar.invalid/dns-query", "https://doh2.kelmar.invalid/dns-query" }));
    // Both keys carry the same two resolvers from the core defaults.
    EXPECT_EQ(dns["nameserver"], dns["proxy-server-nameserver"]);
    // The inner list of two addresses becomes a JSON array: only a list made up entirely of pairs
    // that begin with a string is read as an object, which is what happens to the outer one.
    const Json policy { { "geosite:cn,private", dns["nameserver"] },
        { "geosite:geolocation-!cn", { "https://1.1.1.1/dns-query", "https://8.8.8.8/dns-query" } } };
    EXPECT_EQ(dns["nameserver-policy"].dump(), policy.dump());
    // The length of the built-in filter list, which has to be raised or lowered with any change to
    // it.
    EXPECT_EQ(dns["fake-ip-filter"].size(), 108u);
    EXPECT_EQ(dns["fake-ip-filter"].front(), "+.lan");
    EXPECT_EQ(dns["fallback-filter"].dump(),
        R"({"geoip":true,"geoip-code":"CN","geosite":["gfw"],"ipcidr":["240.0.0.0/4","0.0.0.0/32"]})");

    EXPECT_EQ(doc["tun"].dump(),
        R"({"enable":false,"stack":"system","auto-route":true,"auto-redirect":true,"auto-detect-interface":true,"dns-hijack":["any:53"]})");
}

TEST_F(ConfigDocumentTest, DnsIpv6FollowsTheTopLevelSettingOnly)
{
    AppConfigModel config;
    config.ipv6 = true;
    // The nested "ipv6" contradicts the top-level one to show which wins. The other two differ
    // from the fallbacks, true and "fake-ip", to show that the stored map does decide those.
    config.dns = Json { { "ipv6", false }, { "enable", false }, { "enhanced-mode", "redir-host" } };
    const Json dns = document({}, config)["dns"];
    EXPECT_EQ(dns["ipv6"], true);
    EXPECT_EQ(dns["enable"], false);
    EXPECT_EQ(dns["enhanced-mode"], "redir-host");
}

TEST_F(ConfigDocumentTest, TunDeviceAndExcludeListAreWrittenOnlyWhenNonEmpty)
{
    AppConfigModel config;
    // An empty device name and an empty list count as unset, so neither key is written. The stack
    // given here still replaces the fallback "system".
    config.tun = Json { { "enable", true }, { "device", "" }, { "inet4-route-exclude-address", Json::array() },
        { "stack", "gvisor" } };
    EXPECT_EQ(document({}, config)["tun"].dump(),
        R"({"enable":true,"stack":"gvisor","auto-route":true,"auto-redirect":true,"auto-detect-interface":true,"dns-hijack":["any:53"]})");

    // Fields not given take their fallbacks, here "enable" false and "stack" system. A given
    // "dns-hijack" replaces the default list and is not added to it. The optional keys are written
    // last, even though "device" leads the stored map.
    config.tun = Json { { "device", "brevino" }, { "inet4-route-exclude-address", { "1.0.0.0/8" } },
        { "dns-hijack", { "tcp://any:53" } } };
    EXPECT_EQ(document({}, config)["tun"].dump(),
        R"({"enable":false,"stack":"system","auto-route":true,"auto-redirect":true,"auto-detect-interface":true,)"
        R"("dns-hijack":["tcp://any:53"],"device":"brevino","inet4-route-exclude-address":["1.0.0.0/8"]})");
}

TEST_F(ConfigDocumentTest, WrongKindInTheStoredMapsIsReported)
{
    AppConfigModel config;
    // A text is not converted to a bool; the conversion throws, so a badly typed setting does not
    // quietly turn into a default.
    config.tun = Json { { "enable", "yes" } };
    EXPECT_THROW((void)document({}, config), JsonShapeError);
}

TEST_F(ConfigDocumentTest, NodesTheCoreWouldRefuseAreLoggedAsWarnings)
{
    // Just the first node survives: id 2 repeats its name, and ids 3 and 4 use names reserved for
    // the built-in proxy and the document's group.
    const Json doc = document({ node(1, "A"), node(2, "A"), node(3, "DIRECT"), node(4, "Proxy") }, AppConfigModel {});
    EXPECT_EQ(doc["proxies"].size(), 1u);

    std::vector<QString> warnings;
    for (const auto &entry : logger.history(LogType::app)) {
        if (entry.level == LogLevel::warning) {
            warnings.push_back(entry.message);
        }
    }
    // Warnings follow the order of the nodes, and each carries the skipped node's name and id.
    EXPECT_EQ(warnings,
        (std::vector<QString> { QStringLiteral("节点名称重复，已跳过: A, id=2"),
            QStringLiteral("节点名称与内置代理或代理组冲突，已跳过: DIRECT, id=3"),
            QStringLiteral("节点名称与内置代理或代理组冲突，已跳过: Proxy, id=4") }));
}

struct GroupCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char *name;
    std::vector<NodeModel> nodes;
    // The id is held as text although a node's id is a number, so "2" selects the node with id 2.
    // Unset and unknown ids are separate cases.
    std::optional<QString> selectedId;
    // Names expected under "proxies", in document order. The group's expected members follow below
    // in their own order, with the selected name moved to the front.
    std::vector<std::string> proxyNames;
    std::vector<std::string> members;
};

// Inherits the fixture for document() and the parameter interface for GetParam().
class ProxyGroupMembers : public ConfigDocumentTest, public ::testing::WithParamInterface<GroupCase>
{
};

// The selected name leads, the other kept names follow in document order, and DIRECT closes the
// list. For A, B and C with id 2 selected that gives B, A, C, DIRECT.
TEST_P(ProxyGroupMembers, LeadWithTheSelectedNameAndEndWithDirect)
{
    const Json doc = document(GetParam().nodes, AppConfigModel {}, GetParam().selectedId);
    std::vector<std::string> names;
    for (const auto &entry : doc["proxies"]) {
        names.push_back(entry["name"].get<std::string>());
    }
    EXPECT_EQ(names, GetParam().proxyNames);
    // Guards the index below: with no group, reading element 0 would not be valid.
    ASSERT_EQ(doc["proxy-groups"].size(), 1u);
    EXPECT_EQ(doc["proxy-groups"][0]["proxies"].get<std::vector<std::string>>(), GetParam().members);
}

// Some rows combine several rules. With two nodes of id 5, X and Y, the later one is selected, so
// Y leads. In the unconvertible row the types "ss" and "hysteria" are dropped and just the trojan
// node B is left; the selected id 1 belonged to a dropped node, so the first remaining name leads.
// With no nodes at all the group still has DIRECT, so it is never empty.
INSTANTIATE_TEST_SUITE_P(Selection, ProxyGroupMembers,
    ::testing::Values(GroupCase { "SelectedNodeLeads", { node(1, "A"), node(2, "B"), node(3, "C") },
                          QStringLiteral("2"), { "A", "B", "C" }, { "B", "A", "C", "DIRECT" } },
        GroupCase { "UnknownSelectedIdLeadsWithFirst", { node(1, "A"), node(2, "B") }, QStringLiteral("9"),
            { "A", "B" }, { "A", "B", "DIRECT" } },
        GroupCase { "NoSelectedIdLeadsWithFirst", { node(1, "A"), node(2, "B") }, std::nullopt, { "A", "B" },
            { "A", "B", "DIRECT" } },
        // A later node of a name the document already has is left out; selecting it selects the
        // name, which the core resolves to the first node.
        GroupCase { "SelectedDuplicateSelectsTheNameOnce", { node(1, "A"), node(2, "B"), node(3, "A") },
            QStringLiteral("3"), { "A", "B" }, { "A", "B", "DIRECT" } },
        GroupCase { "LaterDuplicatesAreLeftOut", { node(1, "A"), node(2, "B"), node(3, "B"), node(4, "B", "vmess") },
            QStringLiteral("1"), { "A", "B" }, { "A", "B", "DIRECT" } },
        // Names of the core's own proxies and groups, and of the document's group, are refused
        // by the core; the match is exact, as the core's.
        GroupCase { "BuiltInAndGroupNamesAreLeftOut",
            { node(1, "DIRECT"), node(2, "A"), node(3, "REJECT"), node(4, "GLOBAL"), node(5, "Proxy"),
                node(6, "direct"), node(7, "PASS") },
            QStringLiteral("1"), { "A", "direct" }, { "A", "direct", "DIRECT" } },
        GroupCase { "LaterMatchWins", { node(5, "X"), node(5, "Y"), node(6, "Z") }, QStringLiteral("5"),
            { "X", "Y", "Z" }, { "Y", "X", "Z", "DIRECT" } },
        GroupCase { "UnconvertibleNodesAreSkipped",
            { node(1, "bad", "ss"), node(2, "B", "trojan"), node(3, "C", "hysteria") }, QStringLiteral("1"), { "B" },
            { "B", "DIRECT" } },
        GroupCase { "NoNodesGivesDirectAlone", {}, QStringLiteral("1"), {}, { "DIRECT" } }),
    [](const ::testing::TestParamInfo<GroupCase> &info) { return std::string(info.param.name); });
} // namespace
