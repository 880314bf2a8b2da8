// The nodes screen's controller on a scripted back end, the real configuration manager and
// router, and the manual clock.
#include "app/core/app_config_manager.h"
#include "app/core/clash_manager.h"
#include "app/modules/nodes/controllers/nodes_controller.h"
#include "app/routes/router.h"
#include "app/widgets/notification_service.h"
#include "fake_nodes_backend.h"
#include "fake_task_services.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QString, which these macros open when Qt is built with one. With it, a failed comparison prints
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

class NodesControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        router.setRoutes({ { Router::kHome, {} }, { Router::kNodes, {} } });
        router.replaceAll(Router::kHome);
        router.push(Router::kNodes);
        QObject::connect(&notifications, &NotificationService::currentChanged, [this] {
            const ShownNotification shown = notifications.current();
            if (!shown.isEmpty()) {
                notices.append(shown.title + QLatin1Char('/') + shown.message);
            }
        });
    }

    NodesController &open()
    {
        // The two lambdas stand in for the dashboard: the controller reads and writes
        // dashboardLabel through them, and a test can set it before opening.
        controller = std::make_unique<NodesController>(
            NodesServices { backend, world.configManager, router, notifications, world.logger, world.clock,
                [this] { return dashboardLabel; }, [this](const QString &name) { dashboardLabel = name; } });
        // Fatal mode aborts on an inconsistent index or signal, so each test that calls open()
        // also checks the cards model.
        tester = std::make_unique<QAbstractItemModelTester>(
            controller->nodes(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // onInit() copies the core's state, so backend.coreRunning has to be set before open().
        // The first frame then starts the load, and settle() carries it through before the
        // controller is returned.
        controller->onInit();
        controller->firstFrame();
        settle();
        return *controller;
    }

    void settle()
    {
        // Several rounds, because work resumed in one may queue more for the next. Advancing by 0
        // ms leaves the time where it is, so the two-second core watch does not wake.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            world.clock.advance(0ms);
        }
    }

    [[nodiscard]] QStringList logged() const
    {
        QStringList lines;
        for (const LogEntry &entry : world.logger.history(LogType::app)) {
            lines.append(entry.message);
        }
        return lines;
    }

    [[nodiscard]] QVariant role(int row, int role) const
    {
        return controller->nodes()->data(controller->nodes()->index(row), role);
    }

    // The order of these members matters. They are destroyed in reverse, so the model tester goes
    // before the model it watches, and the controller goes before the services it holds by
    // reference.
    FakeTaskWorld world;
    FakeNodesBackend backend;
    Router router { world.logger };
    NotificationService notifications { world.clock };
    QString dashboardLabel = NodesController::kNoNodeText;
    QStringList notices;
    std::unique_ptr<NodesController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(NodesControllerTest, FirstLoadFetchesListAndMarksFirstNodeWithTheSelectedName)
{
    backend.nodes = { makeNode(1, QStringLiteral("东京")), makeNode(std::nullopt, QStringLiteral("香港")),
        makeNode(7, QStringLiteral("香港")), makeNode(9, QStringLiteral("香港")) };
    dashboardLabel = QStringLiteral("香港");
    NodesController &nodes = open();

    EXPECT_FALSE(nodes.initialising());
    EXPECT_FALSE(nodes.loading());
    ASSERT_EQ(nodes.nodes()->count(), 4);
    // The node without id cannot be selected: the first one with an id and the name is.
    EXPECT_EQ(nodes.selectedNodeId(), 7);
    EXPECT_TRUE(role(2, NodeCardsModel::SelectedRole).toBool());
    EXPECT_FALSE(role(3, NodeCardsModel::SelectedRole).toBool());
    // Nothing was stored beforehand: the name got into the configuration when updateSelectedNode()
    // found the match.
    EXPECT_EQ(world.configManager.getSelectedNodeName(), QStringLiteral("香港"));
    EXPECT_TRUE(logged().contains(QStringLiteral("成功获取节点列表: 4个节点")));
    EXPECT_TRUE(logged().contains(QStringLiteral("节点页面初始化完成")));
}

TEST_F(NodesControllerTest, StoredSelectionBecomesTheDashboardLabel)
{
    NodeModel stored = makeNode(3, QStringLiteral("新加坡"));
    world.configManager.setNodeList({ stored });
    ASSERT_TRUE(world.configManager.setSelectedNode(stored));
    // The name is the same but the id is 11 instead of the stored 3, so a match by id would find
    // nothing.
    backend.nodes = { makeNode(11, QStringLiteral("新加坡")) };
    NodesController &nodes = open();
    // The label started as the placeholder, so the stored name must have been copied into it
    // before the list was matched.
    EXPECT_EQ(dashboardLabel, QStringLiteral("新加坡"));
    // Matched by name: the id changed at the account service.
    EXPECT_EQ(nodes.selectedNodeId(), 11);
}

TEST_F(NodesControllerTest, FetchAndRefreshFailuresAndSuccessAreAnnounced)
{
    backend.fetchFails = true;
    NodesController &nodes = open();
    // A failed first load has to lower the flag too, or the screen would stay in its initial
    // state.
    EXPECT_FALSE(nodes.initialising());
    EXPECT_TRUE(notices.contains(QStringLiteral("错误/获取节点列表失败，请重试")));
    // The text after the colon comes from the exception. There is one such line, since
    // doFetchNodes() logs the failure and does not throw it on.
    EXPECT_TRUE(logged().filter(QStringLiteral("获取节点列表失败: 网络连接失败")).size() == 1);

    nodes.refreshNodes();
    settle();
    world.clock.advance(5s);
    EXPECT_TRUE(notices.contains(QStringLiteral("刷新失败/获取节点列表失败，请重试")));
    EXPECT_FALSE(nodes.refreshing());

    backend.fetchFails = false;
    backend.nodes = { makeNode(1, QStringLiteral("a")), makeNode(2, QStringLiteral("b")) };
    // The gate holds the fetch open, so that the refreshing state can be seen between the start
    // and the answer. Without it, settle() could run the refresh to its end.
    backend.fetchGate = Completion<bool>();
    QSignalSpy refreshing(&nodes, &NodesController::refreshingChanged);
    nodes.refreshNodes();
    settle();
    EXPECT_TRUE(nodes.refreshing());
    backend.fetchGate->complete(true);
    settle();
    world.clock.advance(5s);
    EXPECT_FALSE(nodes.refreshing());
    // One signal for the rise at the start and one for the fall at the end.
    EXPECT_EQ(refreshing.count(), 2);
    EXPECT_EQ(nodes.nodes()->count(), 2);
    EXPECT_TRUE(notices.contains(QStringLiteral("刷新成功/已获取2个节点")));
}

TEST_F(NodesControllerTest, SelectingStoresTheNodeSwitchesTheRightGroupAndCloses)
{
    // The group is the one that must be switched; nullopt means that no switch may be requested.
    struct Case {
        const char *mode;
        bool coreRunning;
        std::optional<QString> group;
    };
    // "Rule" and "direct" show that a mode other than the exact text "global" takes the rule
    // group. The last case repeats "global" with the core stopped, where nothing may be switched.
    const std::vector<Case> cases {
        { "global", true, ClashManager::kGlobalGroup },
        { "rule", true, ClashManager::kRuleGroup },
        { "Rule", true, ClashManager::kRuleGroup },
        { "direct", true, ClashManager::kRuleGroup },
        { "global", false, std::nullopt },
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(std::string(item.mode) + (item.coreRunning ? " running" : " stopped"));
        AppConfigModel config = world.configManager.config();
        config.mode = QString::fromLatin1(item.mode);
        world.configManager.updateConfig(config);
        // The back end is shared by the cases, so earlier switches must go for the count of one
        // below to hold.
        backend.switches.clear();
        backend.coreRunning = item.coreRunning;
        backend.nodes = { makeNode(1, QStringLiteral("东京")), makeNode(2, QStringLiteral("大阪")) };
        // The previous case closed the screen, so the nodes route has to be put back before the
        // next one.
        router.replaceAll(Router::kHome);
        router.push(Router::kNodes);
        NodesController &nodes = open();

        // Row 1 is the second node, whose id is 2. From the second case on, the label already
        // names it and it is selected on loading; choosing it again must still switch the proxy
        // and close the screen.
        nodes.selectNode(1);
        settle();
        EXPECT_EQ(nodes.selectedNodeId(), 2);
        EXPECT_EQ(dashboardLabel, QStringLiteral("大阪"));
        EXPECT_EQ(world.configManager.getSelectedNodeName(), QStringLiteral("大阪"));
        EXPECT_EQ(router.currentRoute(), Router::kHome);
        if (item.group) {
            ASSERT_EQ(backend.switches.size(), 1U);
            EXPECT_EQ(backend.switches[0].first, *item.group);
            EXPECT_EQ(backend.switches[0].second, QStringLiteral("大阪"));
        } else {
            EXPECT_TRUE(backend.switches.empty());
        }
    }
}

TEST_F(NodesControllerTest, NodeWithoutIdIsNotSelectedAndNodeWithoutNameStillCloses)
{
    // The core runs, so the empty list of switches below is due to the missing name and not to a
    // stopped core.
    backend.coreRunning = true;
    backend.nodes = { makeNode(std::nullopt, QStringLiteral("无编号")), makeNode(5, std::nullopt) };
    NodesController &nodes = open();

    nodes.selectNode(0);
    settle();
    EXPECT_EQ(router.currentRoute(), Router::kNodes);
    EXPECT_EQ(nodes.selectedNodeId(), -1);

    nodes.selectNode(1);
    settle();
    // The card is selected by id alone, while the label keeps its placeholder because there is no
    // name to show.
    EXPECT_EQ(nodes.selectedNodeId(), 5);
    EXPECT_TRUE(backend.switches.empty());
    EXPECT_EQ(dashboardLabel, NodesController::kNoNodeText);
    EXPECT_EQ(router.currentRoute(), Router::kHome);
}

TEST_F(NodesControllerTest, FailedSwitchIsLoggedWithTheCoreManagersError)
{
    backend.coreRunning = true;
    // The core is running but turns the switch down. The controller then asks the back end for its
    // error message, which is the text expected after the colon.
    backend.switchAnswer = false;
    backend.nodes = { makeNode(1, QStringLiteral("东京")) };
    open().selectNode(0);
    settle();
    EXPECT_TRUE(logged().contains(QStringLiteral("切换Clash代理失败: 代理组不存在")));
}

TEST_F(NodesControllerTest, LatencyResultsAreStoredPerNodeAndRepaintOneRow)
{
    backend.coreRunning = true;
    backend.nodes = { makeNode(1, QStringLiteral("a")), makeNode(2, QStringLiteral("b")),
        makeNode(std::nullopt, QStringLiteral("c")), makeNode(4, QStringLiteral("d")) };
    // The node "d" has no entry here, and its latency is expected to end as -1.
    backend.latencies = { { QStringLiteral("a"), 0 }, { QStringLiteral("b"), 120 }, { QStringLiteral("c"), 50 } };
    NodesController &nodes = open();
    // Created after open(), so signals from the first load are not counted.
    QSignalSpy repaints(nodes.nodes(), &QAbstractItemModel::dataChanged);

    nodes.testNodeLatency(1);
    settle();
    // A single signal carries the three latency roles, and no other row is repainted.
    ASSERT_EQ(repaints.count(), 1);
    EXPECT_EQ(repaints[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(nodes.latency(2), 120);
    EXPECT_EQ(role(1, NodeCardsModel::StatusTextRole).toString(), QStringLiteral("正常"));

    // 0 ms from the core reads as a time-out.
    nodes.testNodeLatency(0);
    settle();
    EXPECT_EQ(nodes.latency(1), -1);
    EXPECT_EQ(role(0, NodeCardsModel::StatusTextRole).toString(), QStringLiteral("超时"));

    // A node without id is tested by nobody's account and keeps no entry.
    repaints.clear();
    nodes.testNodeLatency(2);
    settle();
    EXPECT_EQ(repaints.count(), 0);
    // The node "c" has an answer of 50 ms, but the card still reads as untested.
    EXPECT_EQ(role(2, NodeCardsModel::StatusTextRole).toString(), QStringLiteral("未测试"));

    // The single tests above left their names here, and the next check compares the whole list.
    backend.tested.clear();
    nodes.testAllNodesLatency();
    settle();
    // The node "c" is skipped for its missing id; the others are tested in list order.
    EXPECT_EQ(backend.tested, (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d") }));
    EXPECT_EQ(nodes.latency(4), -1);
    EXPECT_TRUE(notices.contains(QStringLiteral("延迟测试/所有节点延迟测试完成")));
}

TEST_F(NodesControllerTest, TestsRefuseWhileTheCoreIsStoppedAndTheControlsFollowTheCoreWithinTwoSeconds)
{
    backend.coreRunning = true;
    backend.nodes = { makeNode(1, QStringLiteral("a")) };
    NodesController &nodes = open();
    EXPECT_TRUE(nodes.coreRunning());

    backend.coreRunning = false;
    // The watch has slept since onInit() and settle() adds no time, so it first wakes at exactly
    // 2000 ms: at 1999 ms the old state still stands, and one millisecond later the stop is seen.
    world.clock.advance(1999ms);
    EXPECT_TRUE(nodes.coreRunning());
    world.clock.advance(1ms);
    EXPECT_FALSE(nodes.coreRunning());

    nodes.testNodeLatency(0);
    settle();
    // The refusal itself is stored as -1; the back end is not asked, as the next check shows.
    EXPECT_EQ(nodes.latency(1), -1);
    EXPECT_TRUE(backend.tested.isEmpty());
    nodes.testAllNodesLatency();
    settle();
    EXPECT_TRUE(notices.contains(QStringLiteral("延迟测试失败/Clash 服务未运行，无法测试延迟")));

    // The watch ends with the controller.
    nodes.onClose();
    // The sleep already under way is not cancelled. It wakes once, finds the controller closed and
    // returns, which leaves no sleeper on the clock.
    world.clock.advance(10s);
    EXPECT_EQ(world.clock.sleeperCount(), 0U);
}

// Needs no fixture, because both functions under test are static and work from their arguments.
TEST(NodeCardLook, LatencyBandsAndKindTexts)
{
    struct Band {
        std::optional<int> ms;
        const char *word;
        const char *color;
    };
    // The pairs 99 and 100, and 299 and 300, lie on either side of a band's edge, so a comparison
    // that included the upper end would fail here.
    for (const Band &band : std::vector<Band> { { std::nullopt, "未测试", "#9E9E9E" }, { -1, "超时", "#9E9E9E" },
             { 1, "正常", "#4CAF50" }, { 99, "正常", "#4CAF50" }, { 100, "正常", "#8BC34A" },
             { 299, "正常", "#FF9800" }, { 300, "正常", "#F44336" } }) {
        const LatencyLook look = LatencyLook::of(band.ms);
        // A missing latency is printed as -99 on failure, to keep it apart from the -1 of a failed
        // test.
        EXPECT_EQ(look.statusText, QString::fromUtf8(band.word)) << band.ms.value_or(-99);
        EXPECT_EQ(look.statusColor, QString::fromLatin1(band.color)) << band.ms.value_or(-99);
    }
    // An untested node is the one case where the icon and the word differ: the icon is blue and
    // the word grey.
    EXPECT_EQ(LatencyLook::of(std::nullopt).iconColor, QStringLiteral("#2196F3"));

    struct Kind {
        std::optional<QString> type;
        int vless;
        const char *text;
    };
    // The vless flag separates two kinds that share a type: v2ray is expected as VLESS with 1 and
    // as VMess with 0. V2Ray and TROJAN check that unusual letter case still gives the usual
    // spelling, and a missing type gives Unknown.
    for (const Kind &kind : std::vector<Kind> { { std::nullopt, 0, "Unknown" }, { QStringLiteral("ss"), 0, "Ss" },
             { QStringLiteral("v2ray"), 1, "VLESS" }, { QStringLiteral("V2Ray"), 0, "VMess" },
             { QStringLiteral("TROJAN"), 0, "Trojan" }, { QStringLiteral("shadowsocks"), 0, "Shadowsocks" } }) {
        NodeModel node = makeNode(1, QStringLiteral("n"), kind.type);
        node.vless = kind.vless;
        EXPECT_EQ(NodesController::getNodeTypeText(node), QString::fromLatin1(kind.text));
    }
}
