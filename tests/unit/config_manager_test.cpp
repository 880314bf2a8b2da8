// The core manager's behaviour that needs no running core: start-up normalisation, the
// selection mapping, the guards of a stopped core and the status map without a channel.

#include "config_manager_fixture.h"
#include "run_coro.h"
#include "test_dirs.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
// Each unit takes over exactly at its power of 1024, and the digits depend on the unit: none for
// bytes, one decimal for KB and MB, two for GB.
TEST(ClashManagerFormat, SpeedsAndTotalsUseTheLargestFittingUnit)
{
    struct Case {
        qint64 bytes;
        const char *speed;
        const char *total;
    };
    // The rows sit on both sides of each switch. 1048575 is one byte short of a megabyte, so it
    // stays in KB, and 1048575 / 1024 = 1023.999 rounds to 1024.0: the unit is chosen before the
    // rounding.
    const Case cases[] = {
        { 0, "0 B/s", "0 B" },
        { 1023, "1023 B/s", "1023 B" },
        { 1024, "1.0 KB/s", "1.0 KB" },
        { 1536, "1.5 KB/s", "1.5 KB" },
        { 1048575, "1024.0 KB/s", "1024.0 KB" },
        { 1048576, "1.0 MB/s", "1.0 MB" },
        { 1073741823, "1024.0 MB/s", "1024.0 MB" },
        { 1073741824, "1.00 GB/s", "1.00 GB" },
        { 5368709120, "5.00 GB/s", "5.00 GB" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ClashManager::formatSpeed(c.bytes).toStdString(), c.speed) << c.bytes;
        EXPECT_EQ(ClashManager::formatTraffic(c.bytes).toStdString(), c.total) << c.bytes;
    }
}

TEST(ClashManagerDefaults, FirstStartStoresRuleModeAndTunOffWithoutNotifyingTheScreens)
{
    ManagerServices s;
    AppConfigModel stored = s.configManager->config();
    ASSERT_EQ(stored.mode, QStringLiteral("Rule"));
    // Stack and device are set so that a full reset can be told from a mere flip of enable: the
    // block expected below is built from defaultTun(), not from these values.
    stored.tun = Json { { "enable", true }, { "stack", "gvisor" }, { "device", "custom" } };
    s.configManager->updateConfig(stored);

    // The spy is attached after the setup's own updateConfig call, so the count covers only what
    // initialisation emits.
    QSignalSpy changed(s.configManager.get(), &AppConfigManager::configChanged);
    EXPECT_TRUE(runTask(s.manager->initializeWithDefaultSettings()));

    EXPECT_EQ(changed.count(), 0);
    const Json file = json::parse(testfs::read(s.paths.getConfigFilePath()));
    EXPECT_EQ(file["mode"], "rule");
    // The whole default block is expected, with only enable forced off. Comparing dumps makes key
    // order count as well as values.
    Json expectedTun = AppConfigModel::defaultTun();
    expectedTun["enable"] = false;
    EXPECT_EQ(file["tun"].dump(), expectedTun.dump());
    EXPECT_EQ(s.configManager->config().mode, QStringLiteral("rule"));
    EXPECT_EQ(s.manager->currentMode(), QStringLiteral("rule"));
    EXPECT_FALSE(s.manager->isTunMode());
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("本地配置中TUN已启用，将在初始化时禁用")));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("本地配置中模式为Rule，将在初始化时切换到规则模式")));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("已静默将配置恢复为默认设置（规则模式，关闭TUN）")));

    // A second start finds nothing to change and leaves the file alone.
    const QByteArray before = testfs::read(s.paths.getConfigFilePath());
    EXPECT_TRUE(runTask(s.manager->initializeWithDefaultSettings()));
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("当前已是默认设置，无需更新")));
    EXPECT_EQ(testfs::read(s.paths.getConfigFilePath()), before);
}

TEST(ClashManagerMapping, FollowsTheModeAndTheSelectedNode)
{
    ManagerServices s;
    // A missing mapping is reported as one entry with an empty key and value, so a caller cannot
    // detect it by asking whether the object is empty.
    EXPECT_EQ(s.manager->getProxyGroupMapping().dump(), R"({"":""})");
    EXPECT_TRUE(s.logged(LogLevel::warning, QStringLiteral("未找到选中节点，返回空映射")));

    const NodeModel node = testNode(7, QStringLiteral("东京"), QStringLiteral("trojan"), 1);
    s.configManager->setNodeList({ node });
    s.configManager->setSelectedNode(node);
    EXPECT_EQ(s.manager->getProxyGroupMapping().dump(), R"({"Proxy":"东京"})");
    // Arguments take precedence over the stored selection: N is not in the node list and still
    // comes back, under GLOBAL because of the mode passed in.
    EXPECT_EQ(
        s.manager->getProxyGroupMapping(QStringLiteral("N"), QStringLiteral("global")).dump(), R"({"GLOBAL":"N"})");
    EXPECT_EQ(s.manager->getProxyGroupMapping(QStringLiteral("N"), QStringLiteral("direct")).dump(), R"({"":""})");
    EXPECT_TRUE(s.logged(LogLevel::warning, QStringLiteral("模式 direct 不支持代理组映射，返回空映射")));
}

TEST(ClashManagerStopped, OperationsOnAStoppedCoreFailWithoutReachingIt)
{
    ManagerServices s;
    ClashManager &m = *s.manager;

    // Failure is told through the return value: -1 for a latency, something that tests false for
    // traffic, and the text {} for connections, which still parses as JSON.
    EXPECT_EQ(runTask(m.testNodeLatency(QStringLiteral("A"))), -1);
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Clash 未运行"));
    EXPECT_TRUE(s.logged(LogLevel::error, QStringLiteral("测试节点延迟失败：Clash 未运行")));
    EXPECT_FALSE(runTask(m.getTrafficInfo()));
    EXPECT_FALSE(runTask(m.getTotalTrafficInfo()));
    EXPECT_FALSE(runTask(m.resetTrafficStats()));
    EXPECT_EQ(runTask(m.getConnections()), QStringLiteral("{}"));
    EXPECT_FALSE(runTask(m.closeConnections()));
    EXPECT_FALSE(runTask(m.closeConnection(QStringLiteral("c1"))));

    // Without a started channel every state change is refused with the channel's reason.
    EXPECT_FALSE(runTask(m.startClash()));
    // The fixture constructs the service but does not start it, so the refusal comes from the
    // channel, and its text replaces the earlier one about Clash not running.
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Clash 服务未初始化"));
    EXPECT_TRUE(s.logged(LogLevel::error, QStringLiteral("启动 Clash 失败: Clash 服务未初始化")));
    EXPECT_FALSE(runTask(m.stopClash()));
    EXPECT_FALSE(runTask(m.switchProxy(QStringLiteral("Proxy"), QStringLiteral("A"))));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Clash 服务未初始化"));
    EXPECT_FALSE(runTask(m.switchMode(QStringLiteral("global"))));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Clash 服务未初始化"));
    EXPECT_FALSE(runTask(m.isServiceAvailable()));
    EXPECT_EQ(m.status(), ServiceStatus::stopped);
}

TEST(ClashManagerStopped, StatusWithoutAChannelSaysNotInitialised)
{
    ManagerServices s;
    s.manager->setTunMode(true);
    EXPECT_TRUE(s.logged(LogLevel::info, QStringLiteral("TUN模式状态变更: 禁用 -> 启用")));

    // The fixed last_check can be matched because the manager reads the manual clock. The expected
    // text is parsed and dumped again so that its line breaks and indentation do not matter.
    const Json status = runTask(s.manager->getServiceStatusInfo());
    EXPECT_EQ(status.dump(),
        Json::parse(R"({"isInitialized":false,"isRunning":false,"isTunMode":true,"currentMode":"rule",
        "platform":"windows","status":"not_initialized","errorMessage":"","ports":{},
        "connection":{"connected":false,"api_available":false,"error":"服务未初始化","last_check":"2025-03-05T10:20:30.123"}})")
            .dump());
    EXPECT_FALSE(s.manager->isRunning());
}

TEST(ClashManagerUpdate, EmptyNodeListWritesNoFile)
{
    ManagerServices s;
    EXPECT_FALSE(runTask(s.manager->updateConfig(false, false)));
    EXPECT_TRUE(s.logged(LogLevel::error, QStringLiteral("节点列表为空，无法生成配置")));
    EXPECT_FALSE(QFileInfo::exists(s.profileFile()));
}

TEST(ClashManagerUpdate, ADocumentIsWrittenEvenWhenTheChannelIsDown)
{
    ManagerServices s;
    s.configManager->setNodeList({ testNode(1, QStringLiteral("A"), QStringLiteral("trojan"), 1) });
    // False here reports the channel, not the document: the file is written all the same, so a
    // caller must not take false to mean that nothing changed on disk.
    EXPECT_FALSE(runTask(s.manager->updateConfig(true, false)));
    EXPECT_TRUE(s.logged(LogLevel::error, QStringLiteral("Clash 服务未初始化")));
    EXPECT_TRUE(
        s.logged(LogLevel::info, QStringLiteral("TUN 模式已启用，使用 appConfig 配置，操作系统: windows，栈: system")));
    ASSERT_TRUE(QFileInfo::exists(s.profileFile()));
    // The TUN choice shapes the document but is not stored.
    EXPECT_NE(testfs::read(s.profileFile()).indexOf("enable: true\n  stack: system"), -1);
    // The fallback of true makes a missing enable key fail the check, so only a stored false
    // passes.
    EXPECT_EQ(s.configManager->config().tun->value("enable", true), false);
}
} // namespace
