#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/core/config_generator.h"
#include "app/core/path_manager.h"
#include "app/models/clash_config.h"
#include "config_yaml_json.h"
#include "manual_clock.h"
#include "test_core_defaults.h"
#include "test_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace
{
// Needs the level and the full text to match, but not the position, so tests can check messages
// without fixing their order.
bool logged(const AppLogger &logger, LogLevel level, const QString &message)
{
    for (const auto &entry : logger.history(LogType::app)) {
        if (entry.level == level && entry.message == message) {
            return true;
        }
    }
    return false;
}

class ConfigGeneratorTest : public ::testing::Test
{
protected:
    ConfigGenerator generatorWith(PathManager &paths, std::optional<QString> appSupport)
    {
        // The callback holds its own copy of the directory, because the parameter is gone by the
        // time the generator asks for it.
        return ConfigGenerator(paths, logger, [appSupport] { return appSupport; });
    }

    ManualClock clock;
    AppLogger logger { clock };
    NodeAdapter adapter { logger };
    QTemporaryDir exeDir;
    QTemporaryDir appSupportDir;
};

TEST_F(ConfigGeneratorTest, WritesTheProfileUnderTheBaseDirectory)
{
    PathManager paths(exeDir.path());
    paths.initialize();
    ConfigGenerator generator = generatorWith(paths, appSupportDir.path());

    const ClashConfig config
        = adapter.convertToClashConfig({}, AppConfigModel::defaults(clock.now()), std::nullopt, testCoreDefaults());
    const QString path = generator.generateConfig(config, QStringLiteral("kelmar.yaml"));

    EXPECT_EQ(path, exeDir.path() + QStringLiteral("/data/mihomo/profiles/kelmar.yaml"));
    EXPECT_TRUE(logged(logger, LogLevel::info, QStringLiteral("生成配置文件成功: %1").arg(path)));
    // The written text is the document; a second write replaces it whole.
    EXPECT_EQ(yamltest::toJson(YAML::Load(testfs::read(path).toStdString())).dump(), config.toJson().dump());
    ClashConfig changed = config;
    changed.mixedPort = 1;
    generator.generateConfig(changed, QStringLiteral("kelmar.yaml"));
    EXPECT_EQ(YAML::Load(testfs::read(path).toStdString())["mixed-port"].as<int>(), 1);
}

TEST_F(ConfigGeneratorTest, UnsetBaseDirectoryWritesToTheApplicationSupportConfigsFolder)
{
    PathManager paths(exeDir.path()); // never initialised: no base directory
    ConfigGenerator generator = generatorWith(paths, appSupportDir.path());

    // The relative "mihomo/profiles" in the warning below is what the path manager reports without
    // a base directory, and what makes the generator choose another folder.
    const QString path = generator.generateConfig(ClashConfig {}, QStringLiteral("kelmar.yaml"));

    const QString configs = appSupportDir.path() + QStringLiteral("/configs");
    EXPECT_EQ(path, configs + QStringLiteral("/kelmar.yaml"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(
        logged(logger, LogLevel::warning, QStringLiteral("PathManager未正确初始化，configPath为: mihomo/profiles")));
    EXPECT_TRUE(logged(logger, LogLevel::info, QStringLiteral("使用应用支持目录作为配置路径: %1").arg(configs)));
    EXPECT_TRUE(logged(logger, LogLevel::info, QStringLiteral("创建配置目录: %1").arg(configs)));
}

TEST_F(ConfigGeneratorTest, WithoutApplicationSupportTheCurrentDirectoryIsUsed)
{
    PathManager paths(exeDir.path());
    ConfigGenerator generator = generatorWith(paths, std::nullopt);

    // Asks just for the path, so no profile is written into the working directory of the test run.
    // An absent application support directory is logged as an error but still gives a usable
    // absolute path.
    EXPECT_EQ(generator._getValidConfigPath(), QDir::cleanPath(QDir::currentPath() + QStringLiteral("/configs")));
    EXPECT_TRUE(logged(logger, LogLevel::error, QStringLiteral("获取应用支持目录失败")));
    EXPECT_TRUE(logged(logger, LogLevel::warning,
        QStringLiteral("使用当前目录作为基础路径: %1")
            .arg(QDir::cleanPath(QDir::currentPath() + QStringLiteral("/configs")))));
}

TEST_F(ConfigGeneratorTest, RelativeApplicationSupportIsMadeAbsolute)
{
    PathManager paths(exeDir.path());
    ConfigGenerator generator = generatorWith(paths, QStringLiteral("relative/support"));

    // The expected path is resolved against the current directory, with "configs" appended to the
    // relative folder.
    const QString expected = QDir::cleanPath(QDir::currentPath() + QStringLiteral("/relative/support/configs"));
    EXPECT_EQ(generator._getValidConfigPath(), expected);
    EXPECT_TRUE(logged(logger, LogLevel::info, QStringLiteral("转换为绝对路径: %1").arg(expected)));
}

TEST_F(ConfigGeneratorTest, UnwritableDirectoryIsLoggedAndReported)
{
    PathManager paths(exeDir.path());
    // "configs" is a file, so the profile directory cannot be created.
    testfs::write(appSupportDir.filePath(QStringLiteral("configs")), "not a directory");
    ConfigGenerator generator = generatorWith(paths, appSupportDir.path());

    // The failure is both logged and thrown, so a caller cannot take an unwritten profile for a
    // finished one.
    EXPECT_THROW(generator.generateConfig(ClashConfig {}, QStringLiteral("kelmar.yaml")), std::runtime_error);
    const auto &history = logger.history(LogType::app);
    ASSERT_FALSE(history.empty());
    // The failure line has to be the last record: nothing may be logged after it.
    EXPECT_EQ(history.back().level, LogLevel::error);
    EXPECT_EQ(history.back().message, QStringLiteral("生成配置文件失败"));
}

// Every node kind, with names and values that a careless writer would turn into numbers,
// bools, nulls or dates.
std::vector<NodeModel> trickyNodes()
{
    // Without quotes a YAML reader could take 1e5 and -.inf for floats, 0x1F and 0017 for
    // integers, ~ and null for nulls, and yes and On for bools. The name "a: b # c" would open a
    // map and begin a comment.
    const char *const nodes[] = {
        R"({"id":1,"name":"香港 01","type":"shadowsocks","host":"127.0.0.1","port":8001,"passwd":"123","method":"aes-256-gcm"})",
        R"({"id":2,"name":"443","type":"vmess","host":"127.0.0.1","port":8002,"uuid":"1e5","v2_net":"ws","v2_tls":"tls"})",
        R"({"id":3,"name":"true","type":"trojan","host":"127.0.0.1","port":8003,"passwd":"null","sni":"yes"})",
        R"({"id":4,"name":"2025-03-05","type":"v2ray","vless":1,"host":"127.0.0.1","port":8004,"uuid":"0x1F","public_key":"~","short_id":"0017"})",
        R"({"id":5,"name":"a: b # c","type":"vless","host":"127.0.0.1","port":8005,"uuid":"-.inf","flow":"","v2_sni":"On"})",
        R"({"id":6,"name":"","type":"shadowsocks","host":"::1","port":8006,"passwd":"- x","method":"'q'"})",
    };
    std::vector<NodeModel> list;
    for (const char *text : nodes) {
        list.push_back(NodeModel::fromJson(Json::parse(text)));
    }
    return list;
}

TEST_F(ConfigGeneratorTest, YamlReadsBackAsTheSameTreeWithTypesAndOrder)
{
    AppConfigModel config = AppConfigModel::defaults(clock.now());
    config.tun = Json { { "enable", true }, { "device", "1" },
        { "inet4-route-exclude-address", { "1.0.0.0/8", "2.0.0.0/7" } } };
    const Json tree
        = adapter.convertToClashConfig(trickyNodes(), config, QStringLiteral("4"), testCoreDefaults()).toJson();
    ASSERT_EQ(tree["proxies"].size(), 6u);

    const std::string yaml = ConfigGenerator::renderYaml(tree);
    const YAML::Node parsed = YAML::Load(yaml);
    EXPECT_EQ(yamltest::toJson(parsed).dump(), tree.dump()) << yaml;
    // The sniffer's ports stay text.
    EXPECT_EQ(parsed["sniffer"]["sniff"]["HTTP"]["ports"][0].Tag(), "!");
    // Block style throughout.
    EXPECT_EQ(yaml.find('{'), std::string::npos) << yaml;
}

// Enough nodes that the list is written in slices side by side, every kind and tricky text
// among them.
Json longDocument(NodeAdapter &adapter, const AppConfigModel &config)
{
    std::vector<NodeModel> nodes;
    const auto tricky = trickyNodes();
    for (int i = 0; i < 5003; ++i) {
        Json node = tricky[static_cast<std::size_t>(i) % tricky.size()].toJson();
        node["id"] = i + 1;
        node["name"] = i % 7 == 0 ? std::to_string(i) : node["name"].get<std::string>() + " " + std::to_string(i);
        nodes.push_back(NodeModel::fromJson(node));
    }
    return adapter.convertToClashConfig(nodes, config, QStringLiteral("4"), testCoreDefaults()).toJson();
}

TEST_F(ConfigGeneratorTest, ALongNodeListWrittenInSlicesReadsBackWholeAndInOrder)
{
    const Json tree = longDocument(adapter, AppConfigModel::defaults(clock.now()));
    // Confirms that no node was skipped, so the list really has the intended length.
    ASSERT_EQ(tree["proxies"].size(), 5003u);

    const std::string yaml = ConfigGenerator::renderYaml(tree);
    // Compared without printing: either side is a few hundred kilobytes.
    EXPECT_TRUE(yamltest::toJson(YAML::Load(yaml)) == tree) << "the YAML does not read back as the tree";

    // Under another key the list is written by one emitter in one go: the text must not differ.
    Json whole = Json::object();
    // Copies the tree in the same order and renames one key. The new name is equally long, so the
    // two texts can match byte for byte once it is changed back.
    for (const auto &[key, value] : tree.items()) {
        whole[key == "proxies" ? "proxiez" : key] = value;
    }
    std::string oneGo = ConfigGenerator::renderYaml(whole);
    // The line breaks on both sides pin the search to the key's own line.
    const auto key = oneGo.find("\nproxiez:\n");
    ASSERT_NE(key, std::string::npos);
    // Nine characters cover the leading line break, the name and the colon. The line break after
    // the colon stays in place.
    oneGo.replace(key, 9, "\nproxies:");
    // Stops at the first difference or at the shorter end, so the texts are equal only if both
    // iterators reach their ends. On failure an excerpt of up to 80 bytes from each side is
    // printed instead of the whole text.
    const auto differ = std::mismatch(yaml.begin(), yaml.end(), oneGo.begin(), oneGo.end());
    EXPECT_TRUE(differ.first == yaml.end() && differ.second == oneGo.end())
        << "first difference at byte " << (differ.first - yaml.begin()) << ": \""
        << std::string(differ.first, differ.first + std::min<std::ptrdiff_t>(80, yaml.end() - differ.first))
        << "\" against \""
        << std::string(differ.second, differ.second + std::min<std::ptrdiff_t>(80, oneGo.end() - differ.second))
        << "\"";
}

TEST_F(ConfigGeneratorTest, ATextTheEmitterRefusesInALaterSliceFailsTheWholeRendering)
{
    Json tree = longDocument(adapter, AppConfigModel::defaults(clock.now()));
    // These bytes cannot occur in UTF-8. They sit in the last node, so an error raised while
    // writing the end of the list has to reach the caller.
    tree["proxies"].back()["name"] = "\xff\xfe";
    EXPECT_THROW((void)ConfigGenerator::renderYaml(tree), YamlRenderError);
}

TEST(YamlRendering, ScalarsKeepTheirType)
{
    Json map = Json::object();
    // Besides numbers, bools, nulls and dates, the list holds a base-60 number (1:20), the merge
    // key (<<), document markers, indicator characters and line separators, each of which a YAML
    // reader may treat specially when it is not quoted.
    const char *const texts[] = { "80", "8080-8880", "0x1F", "0o17", "017", "1_000", "1e3", ".5", "+1", "-1", ".inf",
        "-.Inf", ".NaN", "true", "True", "FALSE", "yes", "No", "on", "OFF", "y", "n", "~", "null", "NULL", "",
        "2025-03-05", "2025-03-05T10:20:30Z", "1:20", "<<", "=", " lead", "trail ", "a: b", "# c", "- d", "[e]", "{f}",
        "中文", "two\nlines", "tab\there", "'s", "\"d", "@a", "`b", "!t", "&x", "*y", "|", ">", "%", "?", "plain text",
        "127.0.0.1:10091", "deadbeef", "---", "...", "-", "ends:", "\x01 control", "del\x7f", "\r", "\uFEFFbom",
        "a\u2028b", "c\u2029d", " ", "  two  spaces  " };
    int index = 0;
    for (const char *text : texts) {
        map["k" + std::to_string(index++)] = text;
    }
    map["int"] = 0;
    map["negative"] = -5;
    // The largest unsigned 64-bit value, too big for a signed integer, so it must not pass through
    // one on the way back.
    map["big"] = std::uint64_t(18446744073709551615ULL);
    // Has to keep its fraction in the text, or it would read back as the integer 1.
    map["float"] = 1.0;
    map["small"] = 1.5e-300;
    map["bool"] = false;
    map["null"] = nullptr;
    map["empty-list"] = Json::array();
    map["empty-map"] = Json::object();
    // The number 1 and the text "1" stand side by side in a nested list, followed by a map that
    // holds an empty list.
    map["nested"] = Json::array({ Json::array({ 1, "1" }), Json { { "x", Json::array() } } });
    // Keys are quoted by the same rule, and a key too long for the short form still reads back.
    map["80"] = "port";
    map["true"] = "word";
    map[""] = "empty key";
    map["a: b"] = "colon";
    map[std::string(300, 'k')] = std::string(5000, 'v') + " end";

    const std::string yaml = ConfigGenerator::renderYaml(map);
    const Json back = yamltest::toJson(YAML::Load(yaml));
    EXPECT_EQ(back.dump(), map.dump());
    // Repeats the comparison entry by entry so that a failure names its key. A key lost in reading
    // gives null here.
    for (const auto &[key, value] : map.items()) {
        EXPECT_EQ(back.value(key, Json()).dump(), value.dump()) << "key " << Json(key).dump();
    }
}

TEST_F(ConfigGeneratorTest, ADocumentTheYamlWriterRefusesIsWrittenByTheFallbackWriter)
{
    PathManager paths(exeDir.path());
    ConfigGenerator generator = generatorWith(paths, appSupportDir.path());
    // Not UTF-8: the YAML writer refuses the text, the file is still written.
    const Json document { { "mode", "rule" }, { "name", "\xff\xfe" } };

    // Establishes that the strict writer really throws for this document, so the next check does
    // go through the fallback.
    EXPECT_THROW((void)ConfigGenerator::renderYaml(document), YamlRenderError);
    // The generator catches the refusal, logs it and returns the fallback's text, so its caller
    // receives a document and no exception.
    EXPECT_EQ(generator._convertToYaml(document), ConfigGenerator::_convertToYamlFallback(document));
    EXPECT_TRUE(logged(logger, LogLevel::error, QStringLiteral("将配置对象转换为YAML字符串失败")));
}

TEST(YamlFallbackWriter, WritesPlainLinesWithListsOfMapsUnderABareDash)
{
    const Json document = Json::parse(R"({
        "mode": "rule", "port": 7890, "ipv6": false, "none": null, "ports": ["80", 443],
        "dns": {"enable": true, "nameserver": ["a: b"]},
        "proxies": [{"name": "A", "port": 1}, {"name": "B", "opts": {"path": "/"}}],
        "empty": []
    })");
    // Scalars are written without quotes, so the text "80" and the number 443 take the same form.
    // Each level indents by two spaces. A map inside a list starts on the line after a bare dash,
    // indented two further, and an empty list leaves just its key and colon.
    EXPECT_EQ(ConfigGenerator::_convertToYamlFallback(document).toStdString(),
        "mode: rule\n"
        "port: 7890\n"
        "ipv6: false\n"
        "none: null\n"
        "ports:\n"
        "  - 80\n"
        "  - 443\n"
        "dns:\n"
        "  enable: true\n"
        "  nameserver:\n"
        "    - a: b\n"
        "proxies:\n"
        "  -\n"
        "    name: A\n"
        "    port: 1\n"
        "  -\n"
        "    name: B\n"
        "    opts:\n"
        "      path: /\n"
        "empty:\n");
}
} // namespace
