#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/path_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "manual_clock.h"
#include "test_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The order in which the top-level keys are written, which is not alphabetical. It has to be
// extended when the configuration gains a key.
const std::vector<std::string> kDefaultKeyOrder { "port", "socks-port", "mixed-port", "allow-lan", "mode", "log-level",
    "ipv6", "external-controller", "dns", "tun", "created_at", "updated_at", "log_filters", "min_log_level" };

// Returns the keys in the order the object holds them. That order carries meaning only because
// Json keeps keys as they were inserted or read.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

class ConfigFixture
{
public:
    // The paths are set up first, because the logger is given its log path from them.
    ConfigFixture()
    {
        paths.initialize();
        logger.initialize(paths.logPath());
    }

    std::unique_ptr<AppConfigManager> makeManager()
    {
        preferences = std::make_unique<SharedPreferencesUtil>(
            exeDir.filePath(QStringLiteral("prefs.ini")), std::make_unique<OwnerOnlyFileProtector>(), logger);
        return std::make_unique<AppConfigManager>(paths, logger, *preferences, clock);
    }

    QString configFile() const { return paths.getConfigFilePath(); }
    // The content of the one file an unreadable configuration was moved to; none when none was.
    std::optional<QByteArray> movedAside() const
    {
        const QFileInfo config(configFile());
        const auto names = config.dir().entryList({ config.fileName() + QStringLiteral(".unreadable-*") }, QDir::Files);
        if (names.size() != 1) {
            return std::nullopt;
        }
        return testfs::read(config.dir().filePath(names.front()));
    }
    QByteArray fileBytes() const { return testfs::read(configFile()); }
    Json fileJson() const { return json::parse(fileBytes()); }

    QTemporaryDir exeDir;
    ManualClock clock;
    PathManager paths { exeDir.path() };
    AppLogger logger { clock };
    std::unique_ptr<SharedPreferencesUtil> preferences;
};

TEST(AppConfigManager, FirstStartSavesTheDefaultsInKeyOrder)
{
    ConfigFixture f;
    auto manager = f.makeManager();
    ASSERT_TRUE(manager->initialize());

    const Json saved = f.fileJson();
    EXPECT_EQ(keysOf(saved), kDefaultKeyOrder);
    EXPECT_EQ(saved["mode"], "Rule");
    EXPECT_EQ(saved["tun"]["device"], "brevino");
    // The creation time is the manual clock's starting time, which makes the saved text exact.
    EXPECT_EQ(saved["created_at"], "2025-03-05T10:20:30.123");
    EXPECT_FALSE(f.fileBytes().contains('\n')) << "the file is compact JSON";
    EXPECT_TRUE(manager->initialize()) << "a second call returns at once";
}

// One start-up with a given file. The flag rewritten says whether loading must write the file
// again, and check looks at the configuration in memory afterwards.
struct LoadCase {
    const char *name;
    QByteArray file;
    bool rewritten;
    std::function<void(const AppConfigModel &)> check;
};

class AppConfigLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(AppConfigLoad, MergesRepairsOrRejects)
{
    const LoadCase &c = GetParam();
    ConfigFixture f;
    testfs::write(f.configFile(), c.file);
    auto manager = f.makeManager();
    ASSERT_TRUE(manager->initialize());

    c.check(manager->config());
    if (c.rewritten) {
        EXPECT_EQ(f.fileJson(), [&] {
            Json expected = manager->config().toJson();
            return expected;
        }());
        EXPECT_EQ(keysOf(f.fileJson()).front(), "port");
    } else if (const auto aside = f.movedAside()) {
        EXPECT_EQ(*aside, c.file) << "a rejected file is kept whole, moved aside";
        EXPECT_EQ(keysOf(f.fileJson()), kDefaultKeyOrder) << "and the defaults take its place";
    } else {
        EXPECT_EQ(f.fileBytes(), c.file) << "the file on disk stays untouched";
    }
}

const AppConfigModel kDefaults = AppConfigModel::defaults(QDateTime(QDate(2025, 3, 5), QTime(10, 20, 30, 123)));

// No key is missing here, so loading has nothing to add and no reason to write.
QByteArray completeDefaultFile() { return QByteArray::fromStdString(kDefaults.toJson().dump()); }

// The cases that expect a rewrite leave out keys that loading fills in. The others are either
// complete or rejected as a whole. The name of each case becomes part of the test name, so it must
// be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AppConfigLoad,
    ::testing::Values(LoadCase { "OnlyAPortKeepsItAndGainsEveryDefault", R"({"port":20000})", true,
                          [](const AppConfigModel &c) {
                              EXPECT_EQ(c.port, 20000);
                              EXPECT_EQ(c.socksPort, 10089);
                              EXPECT_EQ(c.mode, QStringLiteral("Rule"));
                              EXPECT_EQ(c.tun, AppConfigModel::defaultTun());
                          } },
        LoadCase { "PartialTunOverridesOnlyItsKeys", R"({"tun":{"enable":true,"device":"wg0"}})", true,
            [](const AppConfigModel &c) {
                // Starts from the default block because the merge goes key by key: only enable and
                // device change, and overwriting them keeps their position.
                Json expected = AppConfigModel::defaultTun();
                expected["enable"] = true;
                expected["device"] = "wg0";
                EXPECT_EQ(c.tun, expected);
                EXPECT_EQ(keysOf(*c.tun), keysOf(expected));
            } },
        LoadCase { "ShortExcludeListIsRepaired", R"({"tun":{"inet4-route-exclude-address":["1.0.0.0/8"]}})", true,
            [](const AppConfigModel &c) {
                EXPECT_EQ((*c.tun)["inet4-route-exclude-address"], Json({ "1.0.0.0/8", "2.0.0.0/7" }));
            } },
        LoadCase { "ExcludeValueThatIsNoListIsLeftAlone", R"({"tun":{"inet4-route-exclude-address":"1.0.0.0/8"}})",
            true, [](const AppConfigModel &c) { EXPECT_EQ((*c.tun)["inet4-route-exclude-address"], "1.0.0.0/8"); } },
        LoadCase { "LoadedDnsKeysWinAndExtraKeysAreAdded", R"({"dns":{"enable":false,"fallback":["1.1.1.1"]}})", true,
            [](const AppConfigModel &c) {
                // Covers the three kinds of key: enable comes from the file, listen from the
                // defaults, and fallback, unknown to the defaults, is kept and placed last.
                EXPECT_EQ((*c.dns)["enable"], false);
                EXPECT_EQ((*c.dns)["listen"], "0.0.0.0:1153");
                EXPECT_EQ(keysOf(*c.dns).back(), "fallback");
            } },
        LoadCase { "FractionalPortIsTruncated", R"({"port":20000.9})", true,
            [](const AppConfigModel &c) { EXPECT_EQ(c.port, 20000); } },
        LoadCase { "CompleteFileIsNotRewritten", completeDefaultFile(), false,
            [](const AppConfigModel &c) { EXPECT_EQ(c.port, 10088); } },
        LoadCase { "TextPortRejectsTheWholeFile", R"({"port":"abc","mode":"global"})", false,
            [](const AppConfigModel &c) {
                // The file's mode is valid, yet it is dropped together with the bad port. A file
                // is taken whole or not at all, never half.
                EXPECT_EQ(c.port, 10088);
                EXPECT_EQ(c.mode, QStringLiteral("Rule"));
            } },
        LoadCase { "NonBoolLogFilterRejectsTheWholeFile", R"({"log_filters":{"core":"yes"}})", false,
            [](const AppConfigModel &c) { EXPECT_EQ(c.logFilters, AppConfigModel::defaultLogFilters()); } },
        LoadCase { "MalformedJsonFallsBackToDefaults", R"({"port":)", false,
            [](const AppConfigModel &c) { EXPECT_EQ(c.mixedPort, 10090); } },
        LoadCase { "JsonThatIsNoObjectFallsBackToDefaults", "[1,2,3]", false,
            [](const AppConfigModel &c) { EXPECT_EQ(c.mixedPort, 10090); } }),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

TEST(AppConfigManager, RandomBytesNeverCrashAndNeverAreLost)
{
    for (int round = 0; round < 50; ++round) {
        ConfigFixture f;
        QByteArray noise(1 + static_cast<int>(QRandomGenerator::global()->bounded(512)), Qt::Uninitialized);
        for (auto &byte : noise) {
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        testfs::write(f.configFile(), noise);
        auto manager = f.makeManager();
        EXPECT_TRUE(manager->initialize());
        EXPECT_EQ(f.movedAside().value_or(f.fileBytes()), noise) << "kept in place or moved aside whole";
    }
}

TEST(AppConfigManager, PartialUpdateReplacesOnlyTheGivenValues)
{
    ConfigFixture f;
    auto manager = f.makeManager();
    ASSERT_TRUE(manager->initialize());
    const AppConfigModel before = manager->config();

    // Moves the clock so that the new update time differs from the old one. Without this step a
    // forgotten timestamp would go unnoticed.
    f.clock.advance(std::chrono::seconds(90));
    PartialConfig changes;
    changes.socksPort = 20001;
    ASSERT_TRUE(manager->updatePartialConfig(changes));

    // Compares the whole model and not just the port, so a change to any other field fails the
    // test.
    AppConfigModel expected = before;
    expected.socksPort = 20001;
    expected.updatedAt = f.clock.now();
    EXPECT_EQ(manager->config(), expected);
    EXPECT_EQ(f.fileJson()["socks-port"], 20001);
}

TEST(AppConfigManager, SelectedNodeSurvivesARestartThroughThePreferenceStore)
{
    ConfigFixture f;
    NodeModel tokyo;
    tokyo.id = 7;
    tokyo.name = QStringLiteral("Tokyo");
    {
        // Choosing a node stores it at once, without initialize(). The inner scope destroys this
        // manager before the next makeManager() call replaces its store.
        auto manager = f.makeManager();
        ASSERT_TRUE(manager->setSelectedNode(tokyo));
        EXPECT_EQ(manager->getSelectedNodeName(), QStringLiteral("Tokyo"));
    }

    auto restarted = f.makeManager();
    EXPECT_EQ(restarted->getSelectedNodeName(), AppConfigManager::kNoNodeText);
    // The spy has to be attached before initialize(), which is where the stored name replaces the
    // placeholder.
    QSignalSpy nameChanges(restarted.get(), &AppConfigManager::selectedNodeNameChanged);
    ASSERT_TRUE(restarted->initialize());
    EXPECT_FALSE(restarted->getSelectedNode()) << "the node list does not hold the stored id yet";
    EXPECT_EQ(restarted->getSelectedNodeName(), QStringLiteral("Tokyo")) << "the stored name shows at once";
    EXPECT_EQ(nameChanges.count(), 1);

    QSignalSpy selectionChanges(restarted.get(), &AppConfigManager::selectedNodeChanged);
    NodeModel other;
    other.id = 3;
    // Tokyo is second in the list, so the selection must be found by its id 7 and not by its
    // position.
    restarted->setNodeList({ other, tokyo });
    EXPECT_EQ(selectionChanges.count(), 1) << "the stored id is resolved when the list arrives";
    EXPECT_EQ(restarted->getSelectedNode(), tokyo);
    EXPECT_EQ(restarted->selectedNodeId(), 7);
    (void)restarted->getSelectedNode();
    EXPECT_EQ(selectionChanges.count(), 1) << "reading the selection changes nothing";

    ASSERT_TRUE(restarted->clearSelectedNode());
    auto third = f.makeManager();
    third->setNodeList({ tokyo });
    EXPECT_FALSE(third->getSelectedNode());
    EXPECT_EQ(third->getSelectedNodeName(), AppConfigManager::kNoNodeText);
    // With nothing selected the id reads -1 and the name is the placeholder text.
    EXPECT_EQ(third->selectedNodeId(), -1);
}

TEST(AppConfigManager, ASelectionThatCannotBeStoredAnswersFalseButHoldsForThisRun)
{
    ConfigFixture f;
    // A file where the preference file's directory should be: nothing can be written there.
    QFile blocker(f.exeDir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SharedPreferencesUtil unwritable(
        f.exeDir.filePath(QStringLiteral("blocker/prefs.ini")), std::make_unique<OwnerOnlyFileProtector>(), f.logger);
    AppConfigManager manager(f.paths, f.logger, unwritable, f.clock);

    NodeModel osaka;
    osaka.id = 5;
    osaka.name = QStringLiteral("Osaka");
    EXPECT_FALSE(manager.setSelectedNode(osaka));
    EXPECT_EQ(manager.getSelectedNode(), osaka);
    EXPECT_EQ(manager.getSelectedNodeName(), QStringLiteral("Osaka"));
}

// A file that is there but cannot be read is the user's all the same: it is moved aside, with
// its name and the time, before the defaults take its place, and the log says where it went.
TEST(AppConfigManager, AnUnreadableFileIsMovedAsideBeforeTheDefaultsAreWritten)
{
    struct Row {
        const char *name;
        std::function<void(const QString &path)> plant;
        const char *reason;
    };
    const QByteArray malformed = R"({"port": "abc", "mode": "Global"})";
    const std::vector<Row> rows {
        { "malformed JSON", [&](const QString &path) { testfs::write(path, malformed); }, "无法解析" },
        { "a folder where the file belongs, which cannot be opened as one",
            [](const QString &path) {
                QDir().mkpath(path);
                testfs::write(path + QStringLiteral("/notes.txt"), "kept");
            },
            "无法打开" },
    };
    for (const Row &row : rows) {
        ConfigFixture f;
        f.clock.setNow(QDateTime(QDate(2025, 3, 5), QTime(10, 20, 30)));
        row.plant(f.configFile());
        auto manager = f.makeManager();
        ASSERT_TRUE(manager->initialize()) << row.name;

        const QString aside = f.configFile() + QStringLiteral(".unreadable-20250305-102030");
        EXPECT_TRUE(QFileInfo::exists(aside)) << row.name;
        if (QFileInfo(aside).isFile()) {
            EXPECT_EQ(testfs::read(aside), malformed) << row.name;
        } else {
            EXPECT_EQ(testfs::read(aside + QStringLiteral("/notes.txt")), QByteArray("kept")) << row.name;
        }
        EXPECT_EQ(keysOf(f.fileJson()), kDefaultKeyOrder) << row.name << ": the defaults are written";
        bool logged = false;
        for (const auto &entry : f.logger.history(LogType::app)) {
            logged = logged
                || entry.message
                    == QStringLiteral("配置文件%1，已移到 %2，改用默认配置")
                           .arg(QString::fromUtf8(row.reason), QDir::toNativeSeparators(aside));
        }
        EXPECT_TRUE(logged) << row.name;

        // The next start, still in that second, with the file broken again: the first copy
        // stays, the second gets a name of its own.
        testfs::write(f.configFile(), "{");
        auto again = f.makeManager();
        ASSERT_TRUE(again->initialize()) << row.name;
        EXPECT_TRUE(QFileInfo::exists(aside)) << row.name;
        EXPECT_EQ(testfs::read(aside + QStringLiteral("-2")), QByteArray("{")) << row.name;
        EXPECT_EQ(keysOf(f.fileJson()), kDefaultKeyOrder) << row.name;
    }
}

TEST(AppConfigManager, LoginStateNeedsANonEmptyToken)
{
    ConfigFixture f;
    auto manager = f.makeManager();
    EXPECT_FALSE(manager->isLoggedIn());
    LoginModel login;
    // The token is present but empty, which differs from no token at all. Both count as logged
    // out, so the check has to look at the content.
    login.token = QString();
    manager->setLoginInfo(login);
    EXPECT_FALSE(manager->isLoggedIn());
    login.token = QStringLiteral("t");
    manager->setLoginInfo(login);
    EXPECT_TRUE(manager->isLoggedIn());
    manager->clearLoginInfo();
    EXPECT_FALSE(manager->isLoggedIn());
}
} // namespace
