// render-config as a packager runs it: files in, document out, and the development core
// accepting that document. The test speaks the core's line protocol itself, so nothing of the
// client's channel is involved.

#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/models/app_config_model.h"
#include "config_yaml_json.h"
#include "dev_core_line.h"
#include "manual_clock.h"
#include "test_core_defaults.h"
#include "test_dirs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Runs the render tool as a child process and judges it by its exit code, its standard output and
// its standard error. The fixture writes a node list, an application configuration and a defaults
// file into a temporary directory, and the tests pass their paths on the command line. Rendered
// documents are parsed back into JSON to be compared, and two tests also feed them to a
// development core to see whether it takes or refuses them. Warnings about skipped nodes are
// expected on standard error together with exit code 0, while bad input must give a non-zero code
// and leave standard output empty.
struct RunResult {
    // Stays at -1 when the tool did not finish or crashed, so neither can pass for a success.
    int exitCode = -1;
    QByteArray out;
    QString err;
};

RunResult render(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(KELMAR_RENDER_CONFIG), arguments);
    // This also fails when the program could not be started. In either case the caller gets the
    // default result, with exit code -1 and empty texts.
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        return {};
    }
    // An exit code means something only after a normal exit, so a crash is turned into -1 and
    // cannot slip through as 0.
    return { tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
        QString::fromUtf8(tool.readAllStandardError()) };
}

// The list as the service wraps it, with "ret" and "data". The names "443" and "true", the
// password "123" and the uuid "1e5" would read as numbers or a boolean in YAML if they were
// written without quotes. Nodes 4 and 5 reach VLESS in two ways, by a flag on another type and by
// the type itself. Node 6 has a type the tool does not support.
const char *const kNodeReply = R"({"ret":1,"msg":"","data":[
  {"id":1,"name":"香港 01","type":"shadowsocks","host":"127.0.0.1","port":8001,"passwd":"123","method":"aes-256-gcm","udp":1},
  {"id":2,"name":"443","type":"vmess","host":"127.0.0.1","port":8002,"uuid":"1e5","v2_net":"ws","v2_host":"h.invalid","v2_path":"/ws","v2_tls":"tls"},
  {"id":3,"name":"true","type":"trojan","host":"127.0.0.1","port":8003,"passwd":"pw","sni":"t.invalid"},
  {"id":4,"name":"Reality","type":"v2ray","vless":1,"host":"127.0.0.1","port":8004,"uuid":"u4","public_key":"pk","short_id":"01"},
  {"id":5,"name":"Vision","type":"vless","host":"127.0.0.1","port":8005,"uuid":"u5","flow":"xtls-rprx-vision","v2_sni":"v.invalid"},
  {"id":6,"name":"Unsupported","type":"wireguard","host":"127.0.0.1","port":8006}
]})";

// Prepares the three input files that the tests share. Each test has its own directory, so files
// it adds or outputs it writes cannot meet those of another.
class RenderConfigTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nodesFile = testfs::write(dir.filePath(QStringLiteral("nodes.json")), kNodeReply);
        AppConfigModel config = AppConfigModel::defaults(QDateTime::currentDateTime());
        // The probe holds the port only until SetUp returns, so the port is free again when a core
        // starts listening on it in a test.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        mixedPort = probe.serverPort();
        config.mixedPort = mixedPort;
        configFile = testfs::write(
            dir.filePath(QStringLiteral("app_config.json")), QByteArray::fromStdString(config.toJson().dump()));
        // The bundle's core defaults as a test installs them: nothing in the document names a
        // real host.
        installCoreDefaults(dir.path(), testCoreDefaults());
        // This is the place under the directory where installCoreDefaults has put the file; the
        // tool gets it through --defaults.
        defaultsFile = dir.filePath(QStringLiteral("assets/config/core_defaults.json"));
    }

    QTemporaryDir dir;
    QString nodesFile;
    QString configFile;
    QString defaultsFile;
    // Kept beside the configuration file so that a test can check that the port came through into
    // the document.
    int mixedPort = 0;
};

TEST_F(RenderConfigTool, RendersEveryNodeKindIntoADocumentTheCoreAccepts)
{
    // Selecting id 4 picks "Reality", which is neither first nor last in the list, so its place in
    // the group shows that the option took effect.
    const RunResult yaml = render({ QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), configFile,
        QStringLiteral("--defaults"), defaultsFile, QStringLiteral("--selected"), QStringLiteral("4") });
    ASSERT_EQ(yaml.exitCode, 0) << yaml.err.toStdString();
    // An unsupported node is a warning and not an error: the exit code above is still 0.
    EXPECT_TRUE(yaml.err.contains(QStringLiteral("不支持的节点类型: wireguard"))) << yaml.err.toStdString();
    const Json document = yamltest::toJson(YAML::Load(yaml.out.toStdString()));
    // Six nodes go in and the unsupported one is dropped, which leaves five. The parse keeps "443"
    // and "true" as strings only if the tool quoted them.
    ASSERT_EQ(document["proxies"].size(), 5u);
    EXPECT_EQ(document["proxy-groups"][0]["proxies"],
        Json::array({ "Reality", "香港 01", "443", "true", "Vision", "DIRECT" }));
    EXPECT_EQ(document["mixed-port"], mixedPort);
    EXPECT_EQ(document["tun"]["enable"], false);

    // The socket's rendering is the same tree.
    const RunResult json = render({ QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), configFile,
        QStringLiteral("--defaults"), defaultsFile, QStringLiteral("--selected"), QStringLiteral("4"),
        QStringLiteral("--format"), QStringLiteral("json") });
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    // Equal dumps mean equal key order and equal value types, so a "443" that had turned into a
    // number on the YAML side would show here.
    EXPECT_EQ(Json::parse(json.out.toStdString()).dump(), document.dump());

    // The development core takes it as its configuration and serves the selection.
    DevCore core(QStringLiteral(KELMAR_DEVCORE), dir);
    ASSERT_TRUE(core.ready());
    // An empty string is the core's answer for a document it accepted; a refusal is a text with
    // the reason.
    EXPECT_EQ(core.update(document, "Reality"), "");
    EXPECT_EQ(core.line().call("startListener", Json()), true);
    const Json proxies = core.line().call("getProxies", Json());
    // Looking up each name in the core's own list shows that the odd names arrived there as names.
    for (const char *name : { "香港 01", "443", "true", "Reality", "Vision" }) {
        EXPECT_TRUE(proxies["proxies"].contains(name)) << name;
    }
    EXPECT_EQ(proxies["proxies"]["Proxy"]["now"], "Reality");

    EXPECT_EQ(core.shutdown(), 0);
}

TEST_F(RenderConfigTool, NodesNamedLikeAnotherNodeOrABuiltInAreLeftOutSoTheCoreAcceptsTheDocument)
{
    // A bare list this time, without the reply's wrapper; the tool takes both forms. Node 2
    // repeats the name of node 1, node 3 has the name of a built-in, and node 4 has nothing wrong
    // with it.
    const char *const nodes = R"([
      {"id":1,"name":"香港 01","type":"shadowsocks","host":"127.0.0.1","port":8001,"passwd":"p","method":"aes-256-gcm"},
      {"id":2,"name":"香港 01","type":"vmess","host":"127.0.0.1","port":8002,"uuid":"u2"},
      {"id":3,"name":"DIRECT","type":"trojan","host":"127.0.0.1","port":8003,"passwd":"p"},
      {"id":4,"name":"B","type":"vless","host":"127.0.0.1","port":8004,"uuid":"u4"}
    ])";
    const QString file = testfs::write(dir.filePath(QStringLiteral("clashing.json")), nodes);
    // The selected id 2 is one of the nodes that will be skipped, so the selection has to be
    // settled by name.
    const RunResult rendered = render({ QStringLiteral("--nodes"), file, QStringLiteral("--config"), configFile,
        QStringLiteral("--defaults"), defaultsFile, QStringLiteral("--selected"), QStringLiteral("2") });
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err.toStdString();
    EXPECT_TRUE(rendered.err.contains(QStringLiteral("节点名称重复，已跳过: 香港 01, id=2")))
        << rendered.err.toStdString();
    EXPECT_TRUE(rendered.err.contains(QStringLiteral("节点名称与内置代理或代理组冲突，已跳过: DIRECT, id=3")));

    const Json document = yamltest::toJson(YAML::Load(rendered.out.toStdString()));
    std::vector<std::string> names;
    for (const auto &entry : document["proxies"]) {
        names.push_back(entry["name"].get<std::string>());
    }
    EXPECT_EQ(names, (std::vector<std::string> { "香港 01", "B" }));
    // The first node of the name stays; it is the one the selection of node 2 by name finds.
    EXPECT_EQ(document["proxies"][0]["type"], "ss");
    EXPECT_EQ(document["proxy-groups"][0]["proxies"], Json::array({ "香港 01", "B", "DIRECT" }));

    DevCore core(QStringLiteral(KELMAR_DEVCORE), dir);
    ASSERT_TRUE(core.ready());
    EXPECT_EQ(core.update(document, "香港 01"), "");
    EXPECT_EQ(core.line().call("getProxies", Json())["proxies"]["Proxy"]["now"], "香港 01");

    // The same nodes without the filter: every entry, every name in the group.
    ManualClock clock;
    AppLogger logger(clock);
    NodeAdapter adapter(logger);
    // Starting from the accepted document keeps everything else equal, so a refusal can only come
    // from the replaced proxies and group members.
    Json unfiltered = document;
    unfiltered["proxies"] = Json::array();
    Json members = Json::array();
    for (const auto &node : Json::parse(nodes)) {
        const auto proxy = adapter.convertNodeToProxy(NodeModel::fromJson(node));
        // The adapter converts every one of these nodes, even the clashing ones. The names are
        // therefore sorted out elsewhere in the tool, not in the conversion.
        ASSERT_TRUE(proxy);
        unfiltered["proxies"].push_back(proxy->toJson(testCoreDefaults()));
        members.push_back(json::str(proxy->name));
    }
    members.push_back("DIRECT");
    // The group now reads 香港 01, 香港 01, DIRECT, B, DIRECT.
    unfiltered["proxy-groups"][0]["proxies"] = members;

    // Each way the real core refuses a document, alone.
    const auto withProxyNamed = [&](const char *name) {
        Json changed = document;
        // Entry 1 is B. Once it is renamed, the group may no longer list B, or the core would have
        // a second reason to refuse; the next line therefore leaves it out.
        changed["proxies"][1]["name"] = name;
        changed["proxy-groups"][0]["proxies"] = Json::array({ "香港 01", "DIRECT" });
        return changed;
    };
    Json missingMember = document;
    // No proxy is called C, so the group refers to something that does not exist while the proxies
    // themselves stay valid.
    missingMember["proxy-groups"][0]["proxies"].push_back("C");

    struct Case {
        const char *name;
        Json document;
        const char *reason;
    };
    // The unfiltered list breaks two rules, but the repeated name is at entry 1 and DIRECT at
    // entry 2, and the repeated name is what the core reports. A proxy named "Proxy" passes as a
    // proxy and is reported only when the group of that name is reached.
    const Case refused[] = {
        { "the unfiltered list", unfiltered, "代理 香港 01 重名" },
        { "a proxy named like another", withProxyNamed("香港 01"), "代理 香港 01 重名" },
        { "a proxy named like a built-in", withProxyNamed("REJECT"), "代理 REJECT 与内置名称重名" },
        { "a proxy named like the core's group", withProxyNamed("GLOBAL"), "代理 GLOBAL 与内置名称重名" },
        { "a proxy named like the document's group", withProxyNamed("Proxy"), "代理组 Proxy 重名" },
        { "a member that names nothing", missingMember, "代理组 Proxy 引用了不存在的代理 C" },
    };
    for (const auto &c : refused) {
        const Json answer = core.update(c.document, "香港 01");
        // Checked fatally because reading any other type as a string on the next line would throw.
        ASSERT_TRUE(answer.is_string()) << c.name;
        EXPECT_EQ(answer.get<std::string>(), std::string("配置无效: ") + c.reason) << c.name;
    }
    // A refused document leaves the one the core took in place.
    const Json proxies = core.line().call("getProxies", Json())["proxies"];
    // The renamed documents have no B, and C appears only in the last refused one, so this pair
    // would notice if a refused document had been taken over even in part.
    EXPECT_TRUE(proxies.contains("B"));
    EXPECT_FALSE(proxies.contains("C"));
}

TEST_F(RenderConfigTool, WritesTheTunDocumentToAFile)
{
    const QString output = dir.filePath(QStringLiteral("out/kelmar.yaml"));
    // The test makes the directory itself, so it says nothing about how the tool treats a missing
    // one.
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    // Neither --defaults nor --selected is given here; the tool must manage without them.
    const RunResult result = render({ QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), configFile,
        QStringLiteral("--tun"), QStringLiteral("--output"), output });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // With --output the document goes to the file alone, so that nothing is printed twice.
    EXPECT_TRUE(result.out.isEmpty());
    const Json tun = yamltest::toJson(YAML::LoadFile(output.toStdString()))["tun"];
    // The stored TUN section, switched on for this document.
    EXPECT_EQ(tun.dump(),
        R"({"enable":true,"stack":"system","auto-route":true,"auto-redirect":true,"auto-detect-interface":true,)"
        R"("dns-hijack":["any:53"],"device":"brevino","inet4-route-exclude-address":["1.0.0.0/8","2.0.0.0/7"]})");
}

TEST_F(RenderConfigTool, BadInputIsReportedWithANonZeroExit)
{
    const QString notJson = testfs::write(dir.filePath(QStringLiteral("bad.json")), "nodes?");
    const QString object = testfs::write(dir.filePath(QStringLiteral("object.json")), R"({"nodes":[]})");
    // Valid JSON in the right wrapper, but "ret" is 0. The tool must pass on the service's message
    // and not complain about a missing list.
    const QString failedReply
        = testfs::write(dir.filePath(QStringLiteral("failed.json")), R"({"ret":0,"msg":"登录已过期"})");
    // The position in the message counts from zero: the entry with the string id is the second one
    // and is reported as node 1.
    const QString badNode = testfs::write(dir.filePath(QStringLiteral("bad-node.json")), R"([{"id":1},{"id":"2"}])");
    const QString badConfig
        = testfs::write(dir.filePath(QStringLiteral("bad-config.json")), R"({"mixed-port":"7890"})");
    const QString missing = dir.filePath(QStringLiteral("missing.json"));

    struct Case {
        QStringList arguments;
        const char *message;
    };
    // Each row is a working command line with one thing wrong or left out, so the message can be
    // tied to that one cause. The last row passes an application configuration where a defaults
    // file belongs.
    const Case cases[] = {
        { { QStringLiteral("--nodes"), missing, QStringLiteral("--config"), configFile }, "node list file not found" },
        { { QStringLiteral("--nodes"), notJson, QStringLiteral("--config"), configFile }, "is not JSON" },
        { { QStringLiteral("--nodes"), object, QStringLiteral("--config"), configFile }, "a \"data\" list" },
        { { QStringLiteral("--nodes"), failedReply, QStringLiteral("--config"), configFile },
            "failed reply: 登录已过期" },
        { { QStringLiteral("--nodes"), badNode, QStringLiteral("--config"), configFile },
            "node 1: \"id\": expected a number" },
        { { QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), badConfig },
            "\"mixed-port\": expected a number" },
        { { QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), missing },
            "configuration file not found" },
        { { QStringLiteral("--nodes"), nodesFile }, "--nodes and --config are required" },
        { { QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), configFile, QStringLiteral("--selected"),
              QStringLiteral("x") },
            "--selected expects a node id" },
        { { QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), configFile, QStringLiteral("--format"),
              QStringLiteral("toml") },
            "--format must be yaml or json" },
        { { QStringLiteral("--nodes"), nodesFile, QStringLiteral("--config"), configFile, QStringLiteral("--defaults"),
              badConfig },
            "core defaults file" },
    };
    for (const auto &c : cases) {
        const RunResult result = render(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.message;
        // Only a fragment is compared, because the full messages may carry paths of the temporary
        // directory. The conversion from UTF-8 matters for the row with the Chinese text.
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << result.err.toStdString();
        // Someone who pipes the output must not receive part of a document when the run fails.
        EXPECT_TRUE(result.out.isEmpty()) << c.message;
    }
}
} // namespace
