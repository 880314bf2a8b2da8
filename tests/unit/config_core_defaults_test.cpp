// The deployment's core defaults: the bundle file, its fall-back, and what reaches the document.

#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/core/config_generator.h"
#include "app/core/core_defaults_file.h"
#include "app/models/clash_config.h"
#include "manual_clock.h"
#include "test_core_defaults.h"
#include "test_dirs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The source directory is a string literal supplied at build time, so the repository's own file is
// tested whatever the working directory is.
const QString kRepositoryFile = QStringLiteral(KELMAR_SOURCE_DIR "/assets/config/core_defaults.json");

class CoreDefaultsTest : public ::testing::Test
{
protected:
    // Keeps log order, so a test can compare the count before and after a load and read the newest
    // error at the back.
    [[nodiscard]] std::vector<LogEntry> errors() const
    {
        std::vector<LogEntry> found;
        for (const auto &entry : logger.history(LogType::app)) {
            if (entry.level == LogLevel::error) {
                found.push_back(entry);
            }
        }
        return found;
    }

    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
    NodeAdapter adapter { logger };
};

TEST_F(CoreDefaultsTest, TheRepositoryFileHoldsTheBuiltInValues)
{
    // Ties the file to the compiled-in set: a value changed in one place and not the other fails
    // here.
    EXPECT_EQ(coredefaults::load(kRepositoryFile, logger), CoreDefaults::builtIn());
    EXPECT_TRUE(errors().empty());
    // The built-in set would pass as a file too.
    EXPECT_EQ(CoreDefaults::fromJson(CoreDefaults::builtIn().toJson()), CoreDefaults::builtIn());
}

TEST_F(CoreDefaultsTest, TheDefaultDocumentNamesNoReservedHost)
{
    const CoreDefaults defaults = coredefaults::load(kRepositoryFile, logger);
    // One node of each kind on loopback; the VLESS nodes name no server, so they take the default.
    std::vector<NodeModel> nodes;
    for (const char *node : {
             R"({"id":1,"name":"ss","type":"shadowsocks","host":"127.0.0.1","port":8001})",
             R"({"id":2,"name":"vmess","type":"vmess","host":"127.0.0.1","port":8002})",
             R"({"id":3,"name":"trojan","type":"trojan","host":"127.0.0.1","port":8003})",
             R"({"id":4,"name":"reality","type":"v2ray","vless":1,"host":"127.0.0.1","port":8004,"public_key":"pk"})",
             R"({"id":5,"name":"vless","type":"vless","host":"127.0.0.1","port":8005})",
         }) {
        nodes.push_back(NodeModel::fromJson(Json::parse(node)));
    }
    const Json doc
        = adapter.convertToClashConfig(nodes, AppConfigModel::defaults(clock.now()), std::nullopt, defaults).toJson();

    const std::string yaml = ConfigGenerator::renderYaml(doc);
    EXPECT_EQ(yaml.find(".invalid"), std::string::npos) << yaml;
    EXPECT_EQ(doc["dns"]["nameserver"], json::textList(defaults.mainlandDohResolvers));
    EXPECT_EQ(doc["dns"]["nameserver-policy"]["geosite:cn,private"], json::textList(defaults.mainlandDohResolvers));
    EXPECT_EQ(doc["geox-url"]["asn"], json::str(defaults.geoxAsn));
    EXPECT_EQ(doc["rules"][0], "DOMAIN-SUFFIX," + json::str(defaults.geodataSiteDomain) + ",Proxy");
    EXPECT_EQ(doc["proxies"][3]["servername"], json::str(defaults.realityServerName));
    EXPECT_EQ(doc["proxies"][4]["servername"], json::str(defaults.realityServerName));
}

TEST_F(CoreDefaultsTest, AnInstalledFileReplacesEveryValue)
{
    ASSERT_TRUE(installCoreDefaults(dir.path(), testCoreDefaults()));
    // The whole set is compared, so a field that load() failed to take from the file shows up
    // wherever its test value differs from the built-in one.
    EXPECT_EQ(coredefaults::load(dir.filePath(coredefaults::relativePath()), logger), testCoreDefaults());
    EXPECT_TRUE(errors().empty());
}

TEST_F(CoreDefaultsTest, AMissingOrBrokenFileFallsBackToTheBuiltInValuesWithALogLine)
{
    // Both helpers start from a valid set and change one entry, so a rejected file can only be due
    // to that entry. They return text because the cases are written to disk as they stand.
    const auto with = [](const char *key, Json value) {
        Json file = testCoreDefaults().toJson();
        file[key] = std::move(value);
        return file.dump();
    };
    // The same for a key inside the nested "geox-url" map.
    const auto withGeox = [](const char *key, const char *url) {
        Json file = testCoreDefaults().toJson();
        file["geox-url"][key] = url;
        return file.dump();
    };
    Json withoutServerName = testCoreDefaults().toJson();
    withoutServerName.erase("reality-server-name");

    struct Case {
        const char *name;
        std::string content;
        // Looked for as a part of the logged error, so the full wording stays free to change.
        const char *problem;
    };
    // The rules differ by key: resolvers must use https, while the connectivity check must use
    // plain http. Geodata addresses are also checked against another key: the mirror address is
    // well-formed https but is refused because its host is not on geodata.kelmar.invalid. The site
    // domain goes into a comma-separated rule, so "geodata.kelmar.invalid,DIRECT" would turn it
    // into DOMAIN-SUFFIX,geodata.kelmar.invalid,DIRECT,Proxy; hence it has to be a bare host name.
    const Case cases[] = {
        { "not JSON", "{\"geox-url\":", "" },
        { "not an object", "[]", "expected an object" },
        { "a key missing", withoutServerName.dump(), "\"reality-server-name\" is missing" },
        { "one resolver", with("mainland-doh-resolvers", Json::array({ "https://doh1.kelmar.invalid/dns-query" })),
            "needs 2 addresses" },
        { "a plain-HTTP resolver",
            with("mainland-doh-resolvers",
                Json::array({ "http://doh1.kelmar.invalid/dns-query", "https://doh2.kelmar.invalid/dns-query" })),
            "not a usable https address" },
        { "geodata off the site", withGeox("mmdb", "https://mirror.kelmar.invalid/geoip.metadb"),
            "\"mmdb\" is not on geodata.kelmar.invalid" },
        { "a site that is no host name", with("geodata-site-domain", "geodata.kelmar.invalid,DIRECT"),
            "not a host name" },
        { "a TLS connectivity check", with("latency-test-url", "https://connectivity-check.kelmar.invalid/"),
            "not a usable http address" },
        { "a server name with a scheme", with("reality-server-name", "https://reality-sni.kelmar.invalid"),
            "not a host name" },
        { "a number for a text", with("latency-test-url", 204), "latency-test-url" },
    };
    for (const auto &c : cases) {
        const QString file
            = testfs::write(dir.filePath(QStringLiteral("core_defaults.json")), QByteArray::fromStdString(c.content));
        // The log history grows from case to case, so each case is measured against the count just
        // before its own load.
        const auto before = errors().size();
        // The fallback is the complete built-in set. The valid entries of a partly wrong file are
        // not mixed into it.
        EXPECT_EQ(coredefaults::load(file, logger), CoreDefaults::builtIn()) << c.name;
        const auto after = errors();
        // Exactly one error per bad file. As an ASSERT it also stops the test before back() could
        // be read from an empty list.
        ASSERT_EQ(after.size(), before + 1) << c.name;
        EXPECT_EQ(after.back().message, QStringLiteral("核心默认配置无效，使用内置默认值: ") + file) << c.name;
        EXPECT_TRUE(after.back().error.value_or(QString()).contains(QString::fromUtf8(c.problem)))
            << c.name << ": " << after.back().error.value_or(QString()).toStdString();
    }

    const QString missing = dir.filePath(QStringLiteral("missing.json"));
    EXPECT_EQ(coredefaults::load(missing, logger), CoreDefaults::builtIn());
    // A file that cannot be read gets a message of its own, different from the one for a file with
    // invalid content.
    EXPECT_EQ(errors().back().message, QStringLiteral("读取核心默认配置失败，使用内置默认值: ") + missing);
}
} // namespace
