/*
 * Feeds node descriptions written as JSON text through NodeAdapter and compares what comes out
 * with the expected proxy entry. The usual path is text to Json, NodeModel::fromJson,
 * convertNodeToProxy, then toJson with the test defaults; a second overload takes the Json
 * directly and reads other key names. Failed conversions give an empty result, and the tests then
 * read the newest app log message for the reason. The NodeModel tests cover the parsing step
 * alone, and the last test holds the one-step proxyFromNode to the result of going through the
 * intermediate config map.
 */
#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "manual_clock.h"
#include "test_core_defaults.h"

#include <gtest/gtest.h>

namespace
{
// A failed conversion becomes a null Json, so a caller checks is_null() instead of unwrapping an
// optional. Fields the node lacks may be filled from testCoreDefaults(), so expected entries
// depend on those values too.
Json entryFor(const NodeAdapter &adapter, const char *nodeJson)
{
    const auto proxy = adapter.convertNodeToProxy(NodeModel::fromJson(Json::parse(nodeJson)));
    return proxy ? proxy->toJson(testCoreDefaults()) : Json();
}

class NodeAdapterTest : public ::testing::Test
{
protected:
    // Reads only the newest app message, or an empty text when nothing was logged. Call it right
    // after the conversion under test, since a later app message would take its place.
    QString lastError() const
    {
        const auto &history = logger.history(LogType::app);
        return history.empty() ? QString() : history.back().message;
    }

    // Members are built in the order of declaration: the logger needs the clock and the adapter
    // needs the logger, so these three lines can't be reordered.
    ManualClock clock;
    AppLogger logger { clock };
    NodeAdapter adapter { logger };
};

// Holds bare pointers, which works because the cases are string literals that live as long as the
// program. `name` becomes part of the test's name, so it has to be unique in the suite and made of
// letters, digits or underscores.
struct EntryCase {
    const char *name;
    const char *node;
    const char *entry;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class NodeConversion : public NodeAdapterTest, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(NodeConversion, ProducesTheCoreEntryWithKeysInOrder)
{
    // Parsing and dumping the expected text removes differences of spacing only. Because text is
    // compared with text, a changed key order fails just as a changed value does.
    const Json expected = Json::parse(GetParam().entry);
    EXPECT_EQ(entryFor(adapter, GetParam().node).dump(), expected.dump());
}

// The default server name a vless entry gets when the node names none.
std::string sni() { return testCoreDefaults().realityServerName.toStdString(); }

const std::string kVlessDefaultTail = R"("flow":"xtls-rprx-vision","udp":true)";

// The cases fix these rules: letter case in the type doesn't matter, but v2_tls must be exactly
// "tls", so "TLS" leaves the tls key out. Missing fields still produce an entry, with an empty
// server, port 0, alterId 0, cipher "auto" for vmess and "aes-256-gcm" for shadowsocks. A trojan's
// sni key appears only when the node has one. The node's udp flag and the websocket host and path
// don't reach these entries; only network "ws" does. The lambda at the end names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(Kinds, NodeConversion,
    ::testing::Values(
        EntryCase { "Shadowsocks",
            R"({"id":1,"name":"HK","host":"127.0.0.1","type":"shadowsocks","port":8001,"passwd":"pw","method":"chacha20-ietf-poly1305","udp":1})",
            R"({"name":"HK","type":"ss","server":"127.0.0.1","port":8001,"cipher":"chacha20-ietf-poly1305","password":"pw"})" },
        EntryCase { "ShadowsocksDefaults", R"({"type":"Shadowsocks"})",
            R"({"name":"未命名节点","type":"ss","server":"","port":0,"cipher":"aes-256-gcm","password":""})" },
        EntryCase { "VmessWithWebsocketAndTls",
            R"({"name":"JP","host":"127.0.0.1","type":"vmess","port":8002,"uuid":"u-1","v2_alter_id":2,"v2_net":"ws","v2_host":"h.invalid","v2_path":"/ws","v2_tls":"tls"})",
            R"({"name":"JP","type":"vmess","server":"127.0.0.1","port":8002,"uuid":"u-1","alterId":2,"cipher":"auto","tls":true,"network":"ws"})" },
        EntryCase { "VmessTlsComparisonIsExact", R"({"name":"JP","type":"vmess","v2_tls":"TLS"})",
            R"({"name":"JP","type":"vmess","server":"","port":0,"uuid":"","alterId":0,"cipher":"auto","network":"tcp"})" },
        EntryCase { "V2rayWithoutVlessIsVmess", R"({"name":"US","type":"V2Ray","vless":0,"method":"aes-128-gcm"})",
            R"({"name":"US","type":"vmess","server":"","port":0,"uuid":"","alterId":0,"cipher":"aes-128-gcm","network":"tcp"})" },
        EntryCase { "TrojanWithSni",
            R"({"name":"SG","host":"127.0.0.1","type":"trojan","port":8003,"passwd":"pw","sni":"sg.invalid"})",
            R"({"name":"SG","type":"trojan","server":"127.0.0.1","port":8003,"password":"pw","sni":"sg.invalid"})" },
        EntryCase { "TrojanWithoutSni", R"({"name":"SG","type":"trojan"})",
            R"({"name":"SG","type":"trojan","server":"","port":0,"password":""})" }),
    [](const ::testing::TestParamInfo<EntryCase> &info) { return std::string(info.param.name); });

TEST_F(NodeAdapterTest, VlessEntriesFollowTheVlessFlagAndDefaults)
{
    // "v2RAY" with vless 1 is treated as vless. Here v2_sni becomes servername, public_key and
    // short_id fill reality-opts, and the node's own flow "x" and "firefox" replace the defaults.
    // The tls, udp, alpn and smux values come out without any matching node field.
    const Json reality = entryFor(adapter,
        R"({"name":"KR","type":"v2RAY","vless":1,"uuid":"u","public_key":"pk","short_id":"ab","v2_sni":"kr.invalid","fingerprint":"firefox","flow":"x"})");
    EXPECT_EQ(reality.dump(),
        Json::parse(
            R"({"name":"KR","type":"vless","server":"","port":0,"uuid":"u","tls":true,"network":"tcp","servername":"kr.invalid","flow":"x","udp":true,"reality-opts":{"public-key":"pk","short-id":"ab"},"alpn":["h2"],"client-fingerprint":"firefox","smux":{"enabled":false}})")
            .dump());

    // Typed "vless" without the flag: no Reality even with a key; the node's sni is not used.
    const Json plain = entryFor(adapter,
        R"({"name":"KR","type":"vless","public_key":"pk","sni":"ignored.invalid","server_name":"ignored.invalid"})");
    EXPECT_FALSE(plain.contains("reality-opts"));
    // Neither sni nor server_name feeds servername for vless; with v2_sni absent, the default is
    // taken.
    EXPECT_EQ(plain["servername"], sni());
    EXPECT_EQ(plain["flow"], "xtls-rprx-vision");
    EXPECT_EQ(plain["client-fingerprint"], "chrome");

    // An empty but present public key wins over the second source, and writes no options.
    const Json emptyKey
        = entryFor(adapter, R"({"name":"KR","type":"vless","vless":1,"public_key":"","vless_pulkey":"pk2"})");
    EXPECT_FALSE(emptyKey.contains("reality-opts"));
    // With public_key absent rather than empty, vless_pulkey is used. The missing short_id is
    // written as an empty string, not left out.
    const Json secondSource = entryFor(adapter, R"({"name":"KR","type":"vless","vless":1,"vless_pulkey":"pk2"})");
    EXPECT_EQ(secondSource["reality-opts"], Json::parse(R"({"public-key":"pk2","short-id":""})"));
}

TEST_F(NodeAdapterTest, IntermediateMapKeepsWebsocketOptionsAndUdp)
{
    const NodeModel node = NodeModel::fromJson(
        Json::parse(R"({"name":"JP","type":"vmess","v2_net":"ws","v2_host":"h.invalid","udp":1})"));
    // The intermediate map holds more than the finished entry: the websocket options and udp are
    // visible here, although the entries above lack them. The absent v2_path turns into "/", and
    // the number 1 for udp into a real boolean.
    const Json config = adapter.convertNodeToProxyConfig(node);
    EXPECT_EQ(config["ws-opts"].dump(), R"({"path":"/","headers":{"Host":"h.invalid"}})");
    EXPECT_EQ(config["udp"], true);

    // Works on a copy so that the host is the only difference. Without it the whole headers object
    // is dropped, not written with an empty Host.
    NodeModel withoutHost = node;
    withoutHost.v2Host.reset();
    EXPECT_FALSE(adapter.convertNodeToProxyConfig(withoutHost)["ws-opts"].contains("headers"));
}

TEST_F(NodeAdapterTest, UnsupportedKindsAreLoggedAndLeftOut)
{
    // Each value is ready-made JSON with its own quotes, so null can be spliced in as a true null.
    // Note that "ss" is the type written to the core entry, yet it isn't accepted as a node type.
    for (const char *type : { R"("ss")", "null", R"("wireguard")" }) {
        const std::string node = std::string(R"({"name":"X","type":)") + type + "}";
        EXPECT_TRUE(entryFor(adapter, node.c_str()).is_null()) << type;
        // The log shows the bare type, so the quotes go: "ss" in quotes is logged as ss, while
        // null stays null.
        const QString shown = QString::fromUtf8(type).remove(QLatin1Char('"'));
        EXPECT_EQ(lastError(), QStringLiteral("转换节点为代理配置时出错: 不支持的节点类型: %1").arg(shown));
    }
    // The same condition surfaces differently one level down: convertNodeToProxyConfig throws,
    // whereas convertNodeToProxy logs and returns nothing. A direct caller has to handle the
    // exception.
    EXPECT_THROW((void)adapter.convertNodeToProxyConfig(NodeModel {}), UnsupportedNodeType);
}

TEST_F(NodeAdapterTest, JsonInputUsesTheLooseKeyNames)
{
    // This overload reads server, password and cipher where NodeModel reads host, passwd and
    // method. With both server and host present, server wins, and the numeric id 9 ends up as the
    // text "9".
    const auto proxy = adapter.convertNodeToProxy(Json::parse(
        R"({"id":9,"name":"DE","type":"shadowsocks","server":"127.0.0.1","host":"unused.invalid","password":"pw","cipher":"aes-128-gcm","port":8005})"));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(proxy->password, QStringLiteral("pw"));
    EXPECT_EQ(proxy->cipher, QStringLiteral("aes-128-gcm"));
    EXPECT_EQ(proxy->id, QStringLiteral("9"));
}

TEST_F(NodeAdapterTest, JsonInputFailuresAreLogged)
{
    struct Case {
        const char *input;
        QString message;
    };
    // An explicit null counts as a missing field, as the second case shows. Input that isn't an
    // object is refused by its JSON kind before any field matters.
    const Case cases[] = {
        { R"({"type":"vmess"})", QStringLiteral("节点数据缺少必要字段: type=vmess, name=null") },
        { R"({"name":"A","type":null})", QStringLiteral("节点数据缺少必要字段: type=null, name=A") },
        { R"([1,2])", QStringLiteral("不支持的节点数据类型: array") },
        { R"("node")", QStringLiteral("不支持的节点数据类型: string") },
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(adapter.convertNodeToProxy(Json::parse(c.input))) << c.input;
        EXPECT_EQ(lastError(), c.message) << c.input;
    }
    // These inputs have both name and type but a field of the wrong kind. The overload for Json
    // refuses port 80.5, while NodeModel::fromJson cuts 443.9 down to 443. Only the start of the
    // message is compared, as the rest carries the detail of the error.
    for (const char *wrongKind : { R"({"name":"A","type":"vmess","port":"80"})",
             R"({"name":"A","type":"vmess","port":80.5})", R"({"name":"A","type":"vmess","uuid":7})" }) {
        EXPECT_FALSE(adapter.convertNodeToProxy(Json::parse(wrongKind))) << wrongKind;
        EXPECT_TRUE(lastError().startsWith(QStringLiteral("转换节点数据时出错: "))) << wrongKind;
    }
}

TEST(NodeModel, JsonRoundTripKeepsEveryFieldAndOmitsAbsentOnes)
{
    const Json full
        = Json::parse(R"({"id":1,"name":"n","host":"h","group":"g","type":"vless","port":2,"passwd":"p","sni":"s",
        "udp":1,"ip":"127.0.0.1","online_users":3,"country_code":"JP","uuid":"u","method":"m","v2_alter_id":4,"v2_net":"ws",
        "v2_type":"t","v2_host":"vh","v2_path":"/p","v2_tls":"tls","v2_sni":"vs","vless":1,"leables":"l","traffic_rate":5,
        "vless_pulkey":"vp","flow":"f","fingerprint":"fp","public_key":"pk","short_id":"si","server_name":"sn","reality":1})");
    // Guards the sample itself: a new model field needs a key in the text above and a higher count
    // here, or the round trip says nothing about it.
    ASSERT_EQ(full.size(), 31U);
    const NodeModel node = NodeModel::fromJson(full);
    // Comparing dumps also ties toJson to the key order of the sample.
    EXPECT_EQ(node.toJson().dump(), full.dump());
    EXPECT_EQ(NodeModel::fromJson(node.toJson()), node);

    // A null host is read as absent, so it isn't written back as null.
    EXPECT_EQ(NodeModel::fromJson(Json::parse(R"({"id":1,"name":"n","host":null})")).toJson().dump(),
        R"({"id":1,"name":"n"})");
    // A fractional number is cut toward zero, not rounded.
    EXPECT_EQ(NodeModel::fromJson(Json::parse(R"({"port":443.9})")).port, 443);
}

TEST(NodeModel, WrongValueKindsAreErrorsNotCrashes)
{
    // The last value is a number, but 1e20 is far beyond the range of int. It must be refused
    // before conversion, because converting such a double to int is undefined in C++.
    for (const char *bad : { R"({"id":"1"})", R"({"name":5})", R"({"port":true})", R"({"udp":[1]})", R"({"vless":{}})",
             R"({"id":1e20})" }) {
        EXPECT_THROW((void)NodeModel::fromJson(Json::parse(bad)), JsonShapeError) << bad;
    }
}
} // namespace

// The document builder takes the direct path; it must give the record the three steps give.
TEST_F(NodeAdapterTest, DirectRecordEqualsTheRecordTakenFromTheIntermediateMap)
{
    // Empty but present values ("flow":"", "v2_sni":"", "fingerprint":"", "public_key":"") stand
    // beside absent ones, since that is where two separate sets of fallbacks would most easily
    // drift apart. A new fallback rule in either path deserves a node here.
    const char *nodes[] = {
        R"({"id":1,"name":"HK","type":"shadowsocks","host":"127.0.0.1","port":8001,"passwd":"pw","method":"aes-128-gcm","udp":1})",
        R"({"type":"Shadowsocks"})",
        R"({"id":2,"name":"JP","type":"vmess","host":"h","port":2,"uuid":"u","v2_alter_id":4,"v2_tls":"tls","v2_net":"ws","v2_host":"x.invalid","v2_path":"/p"})",
        R"({"id":3,"name":"JP2","type":"V2RAY","vless":0,"v2_tls":"none"})",
        R"({"id":4,"name":"SG","type":"trojan","passwd":"t","sni":"s.invalid"})",
        R"({"id":5,"name":"SG2","type":"trojan"})",
        R"({"id":6,"name":"US","type":"vless","vless":1,"public_key":"pk","short_id":"sid","v2_sni":"sni.invalid","flow":"","fingerprint":"firefox"})",
        R"({"id":7,"name":"US2","type":"v2ray","vless":1,"vless_pulkey":"pk2"})",
        R"({"id":8,"name":"US3","type":"vless","vless":1,"public_key":"","vless_pulkey":"pk2","v2_net":"grpc"})",
        R"({"id":9,"name":"US4","type":"vless","v2_sni":"","flow":"f","fingerprint":""})",
        R"({"id":10,"name":"","type":"trojan","host":"","port":0})",
    };
    for (const char *text : nodes) {
        const NodeModel node = NodeModel::fromJson(Json::parse(text));
        const Proxy viaMap = NodeAdapter::proxyFromConfig(adapter.convertNodeToProxyConfig(node), node.idText());
        // Both comparisons are needed: the first covers the record's own fields, the second the
        // entry after the defaults have been applied.
        EXPECT_EQ(NodeAdapter::proxyFromNode(node), viaMap) << text;
        EXPECT_EQ(NodeAdapter::proxyFromNode(node).toJson(testCoreDefaults()), viaMap.toJson(testCoreDefaults()))
            << text;
    }
}
