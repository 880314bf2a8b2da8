#include "nodes_controller.h"

#include "app/base/async.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/routes/router.h"
#include "app/widgets/notification_service.h"
#include "nodes_backend.h"

#include <QCoreApplication>
#include <QPointer>

// The base is initialised before the members, so notifications is read before services is moved
// from.
NodesController::NodesController(NodesServices services, QObject *parent)
    : RouteController(services.notifications, parent)
    , m_services(std::move(services))
{
}

// Cancels nothing by itself: the core watch ends at its next wake-up, and a batch of latency tests
// ends after the node in progress.
void NodesController::onClose() { m_closed = true; }

// ---- state -----------------------------------------------------------------------------------

void NodesController::setSelectedId(int id)
{
    if (id == m_cards.selectedId()) {
        return;
    }
    m_cards.setSelectedId(id);
    Q_EMIT selectedNodeIdChanged();
}

void NodesController::setLoading(bool on) { setFlag(m_loading, on, &NodesController::loadingChanged); }

void NodesController::setRefreshing(bool on) { setFlag(m_refreshing, on, &NodesController::refreshingChanged); }

void NodesController::setInitialising(bool on) { setFlag(m_initialising, on, &NodesController::initialisingChanged); }

void NodesController::setCoreRunning(bool on) { setFlag(m_coreRunning, on, &NodesController::coreRunningChanged); }

// ---- lifecycle -------------------------------------------------------------------------------

void NodesController::onInit()
{
    // Read once right away, because the watch sleeps a full period before its first read.
    setCoreRunning(m_services.backend.isCoreRunning());
    detach(watchCoreRunning(), QStringLiteral("nodes core watch"));
}

// The test controls follow the core: they go within one period after it stops.
QCoro::Task<> NodesController::watchCoreRunning()
{
    QPointer self(this);
    Clock &clock = m_services.clock;
    for (;;) {
        co_await clock.sleep(kCoreRunningPeriod);
        // The order matters: m_closed is a member, so it may be read only once self is known to be
        // alive.
        if (!self || m_closed) {
            co_return;
        }
        setCoreRunning(m_services.backend.isCoreRunning());
    }
}

void NodesController::onFirstFrame() { detach(firstLoad(), QStringLiteral("nodes first load")); }

QCoro::Task<> NodesController::firstLoad()
{
    QPointer self(this);
    setInitialising(true);
    // The error text is kept past the catch block, so success and failure both pass the check of
    // self before a member is used.
    std::optional<QString> failure;
    try {
        // Must come before the fetch, which ends by matching the new list against the label set
        // here.
        loadSelectedNode();
        // A failed fetch is reported inside doFetchNodes(), which then returns normally, so it
        // does not end up in failure here.
        co_await doFetchNodes();
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self) {
        co_return;
    }
    setInitialising(false);
    if (failure) {
        m_services.logger.error(QStringLiteral("节点页面初始化失败: ") + *failure);
    } else {
        m_services.logger.info(QStringLiteral("节点页面初始化完成"));
    }
}

void NodesController::loadSelectedNode()
{
    const QString name = m_services.configManager.getSelectedNodeName();
    if (!name.isEmpty() && name != kNoNodeText) {
        // The label functions may be empty, and calling an empty std::function throws.
        if (m_services.setSelectedNodeName) {
            m_services.setSelectedNodeName(name);
        }
        m_services.logger.info(QStringLiteral("从配置中加载选中节点: ") + name);
    }
}

// ---- the list --------------------------------------------------------------------------------

QCoro::Task<int> NodesController::loadList()
{
    QPointer self(this);
    // Fetched into a local first: if this throws, the old list and the old selection stay on show.
    std::vector<NodeModel> nodes = co_await m_services.backend.fetchNodes();
    if (!self) {
        // This 0 is not reported: both callers check their own pointer before they use the count.
        co_return 0;
    }
    m_nodes = std::move(nodes);
    m_cards.setNodes(m_nodes);
    // Searches m_nodes, so it has to follow the assignment above.
    updateSelectedNode();
    co_return static_cast<int>(m_nodes.size());
}

void NodesController::fetchNodes() { detach(doFetchNodes(), QStringLiteral("fetch nodes")); }

QCoro::Task<> NodesController::doFetchNodes()
{
    QPointer self(this);
    setLoading(true);
    m_services.logger.info(QStringLiteral("正在获取节点列表..."));
    std::optional<QString> failure;
    int count = 0;
    try {
        count = co_await loadList();
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self) {
        co_return;
    }
    setLoading(false);
    if (failure) {
        m_services.logger.error(QStringLiteral("获取节点列表失败: ") + *failure);
        notify(QCoreApplication::translate("NodesController", "错误"),
            QCoreApplication::translate("NodesController", "获取节点列表失败，请重试"));
        co_return;
    }
    m_services.logger.info(QStringLiteral("成功获取节点列表: %1个节点").arg(count));
}

void NodesController::refreshNodes() { detach(doRefreshNodes(), QStringLiteral("refresh nodes")); }

QCoro::Task<> NodesController::doRefreshNodes()
{
    QPointer self(this);
    m_services.logger.info(QStringLiteral("手动刷新节点列表"));
    setRefreshing(true);
    std::optional<QString> failure;
    int count = 0;
    try {
        count = co_await loadList();
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_services.logger.error(QStringLiteral("刷新节点列表失败: ") + *failure);
        notify(QCoreApplication::translate("NodesController", "刷新失败"),
            QCoreApplication::translate("NodesController", "获取节点列表失败，请重试"));
    } else {
        m_services.logger.info(QStringLiteral("成功刷新节点列表: %1个节点").arg(count));
        notify(QCoreApplication::translate("NodesController", "刷新成功"),
            QCoreApplication::translate("NodesController", "已获取%1个节点").arg(count), {}, {},
            kRefreshNoticeDuration);
    }
    setRefreshing(false);
}

// Nodes are matched by name: the stored selection survives a list whose ids changed.
void NodesController::updateSelectedNode()
{
    // Cleared first, so a list without the name leaves nothing selected. When the same node is
    // found again, the id goes from 7 to -1 and back to 7, with a change signal each time.
    setSelectedId(-1);
    const QString selectedName = m_services.selectedNodeName ? m_services.selectedNodeName() : QString();
    for (const NodeModel &node : m_nodes) {
        // The first match wins: with ids 7 and 9 under one name, 7 is selected. A missing name
        // equals no string, not even an empty one.
        if (node.id && node.name == selectedName) {
            setSelectedId(*node.id);
            // Passes on the node as the new list has it, so the configuration is given the current
            // id.
            m_services.configManager.setSelectedNode(node);
            return;
        }
    }
}

// ---- selection -------------------------------------------------------------------------------

void NodesController::selectNode(int row)
{
    if (row >= 0 && row < static_cast<int>(m_nodes.size())) {
        selectNode(m_nodes[static_cast<std::size_t>(row)]);
    }
}

void NodesController::selectNode(const NodeModel &node)
{
    // Such a node leaves the screen open, because the return skips the step back as well.
    if (!node.id) {
        return;
    }
    setSelectedId(*node.id);
    // A node with an id but no name is still selected and closes the screen, but the label, the
    // configuration and the core are left alone.
    const QString name = node.name.value_or(QString());
    if (!name.isEmpty()) {
        if (m_services.setSelectedNodeName) {
            m_services.setSelectedNodeName(name);
        }
        // A failed save is logged and does not stop the selection: the proxy switch and the step
        // back still follow.
        if (!m_services.configManager.setSelectedNode(node)) {
            m_services.logger.error(QStringLiteral("保存选中节点到AppConfigManager失败"));
        }
        // Asks the back end directly, because m_coreRunning can be up to one watch period behind.
        if (m_services.backend.isCoreRunning()) {
            // The comparison is exact and case-sensitive: "Rule" and "direct" both lead to the
            // rule group.
            const bool global = m_services.configManager.config().mode == QStringLiteral("global");
            const QString group = global ? ClashManager::kGlobalGroup : ClashManager::kRuleGroup;
            // The switch finishes after the screen has closed; it holds no reference to it.
            async::startDetached(switchCoreProxy(group, name), QStringLiteral("switch proxy"));
        }
        m_services.logger.info(QStringLiteral("已选择节点: ") + name);
    }
    m_services.router.back();
}

// The names are taken by value and so live in the coroutine frame. References would dangle, since
// group and name are locals of selectNode(), which returns before the core answers.
QCoro::Task<> NodesController::switchCoreProxy(QString groupName, QString proxyName)
{
    // The controller may be gone when the core answers: only the services are used after it.
    NodesBackend &backend = m_services.backend;
    AppLogger &logger = m_services.logger;
    const bool switched = co_await backend.switchProxy(groupName, proxyName);
    if (switched) {
        logger.info(QStringLiteral("已切换Clash代理: %1 -> %2").arg(groupName, proxyName));
    } else {
        logger.error(QStringLiteral("切换Clash代理失败: ") + backend.errorMessage());
    }
}

QString NodesController::getNodeTypeText(const NodeModel &node) { return nodeTypeText(node); }

// ---- latency ---------------------------------------------------------------------------------

void NodesController::storeLatency(const NodeModel &node, int ms)
{
    if (node.id) {
        m_cards.setLatency(*node.id, ms);
    }
}

void NodesController::testNodeLatency(int row)
{
    if (row >= 0 && row < static_cast<int>(m_nodes.size())) {
        // The coroutine takes the node by value, so a refresh during the test can replace m_nodes
        // without touching it.
        detach(doTestNodeLatency(m_nodes[static_cast<std::size_t>(row)]), QStringLiteral("latency test"));
    }
}

QCoro::Task<> NodesController::doTestNodeLatency(NodeModel node)
{
    QPointer self(this);
    AppLogger &logger = m_services.logger;
    // A refused test is stored as -1 too, so the card reads 超时 instead of keeping an older result.
    if (!m_coreRunning) {
        logger.error(QStringLiteral("测试节点延迟失败: Clash 服务未运行"));
        storeLatency(node, -1);
        co_return;
    }
    const QString name = node.name.value_or(QString());
    if (name.isEmpty()) {
        logger.error(QStringLiteral("测试节点延迟失败: 节点名称为空"));
        storeLatency(node, -1);
        co_return;
    }
    logger.info(QStringLiteral("测试节点延迟: ") + name);
    // A normal return sets measured and a caught exception sets failure, so measured may be
    // dereferenced once failure has been ruled out.
    std::optional<int> measured;
    std::optional<QString> failure;
    try {
        measured = co_await m_services.backend.testNodeLatency(name);
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        logger.error(QStringLiteral("测试节点延迟失败: ") + *failure);
        storeLatency(node, -1);
        co_return;
    }
    // The node was measured, but without an id there is no key to store the result under.
    if (!node.id) {
        co_return;
    }
    // Zero counts as a time-out: 120 is stored as 120, while 0 and -1 are both stored as -1.
    if (*measured > 0) {
        storeLatency(node, *measured);
        logger.info(QStringLiteral("节点[%1]延迟: %2ms").arg(name).arg(*measured));
    } else {
        storeLatency(node, -1);
        logger.info(QStringLiteral("节点[%1]延迟测试超时").arg(name));
    }
}

void NodesController::testAllNodesLatency() { detach(doTestAllNodesLatency(), QStringLiteral("latency tests")); }

QCoro::Task<> NodesController::doTestAllNodesLatency()
{
    QPointer self(this);
    if (!m_coreRunning) {
        m_services.logger.error(QStringLiteral("测试节点延迟失败: Clash 服务未运行"));
        notify(QCoreApplication::translate("NodesController", "延迟测试失败"),
            QCoreApplication::translate("NodesController", "Clash 服务未运行，无法测试延迟"));
        co_return;
    }
    m_services.logger.info(QStringLiteral("开始批量测试所有节点延迟"));
    // A copy: a refresh during the tests must not move the list under the loop.
    const std::vector<NodeModel> nodes = m_nodes;
    for (const NodeModel &node : nodes) {
        if (!node.id) {
            continue;
        }
        co_await doTestNodeLatency(node);
        if (!self || m_closed) {
            co_return;
        }
    }
    m_services.logger.info(QStringLiteral("所有节点延迟测试完成"));
    notify(QCoreApplication::translate("NodesController", "延迟测试"),
        QCoreApplication::translate("NodesController", "所有节点延迟测试完成"));
}
