#pragma once

#include "app/routes/route_controller.h"
#include "node_cards_model.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <vector>

class AppConfigManager;
class AppLogger;
class Clock;
class NodesBackend;
class NotificationService;
class Router;

// Everything the nodes screen is built over. The selected node's name is the dashboard's
// label; the screen reads and sets it through these two functions.
struct NodesServices {
    // Outlives the controller: a proxy switch finishes after the screen has closed.
    NodesBackend &backend;
    AppConfigManager &configManager;
    Router &router;
    NotificationService &notifications;
    AppLogger &logger;
    Clock &clock;
    std::function<QString()> selectedNodeName;
    std::function<void(const QString &)> setSelectedNodeName;
};

// The nodes screen: the account's nodes, the selected one, picking another (which switches
// the running core's group at once and closes the screen) and latency tests through the core.
class NodesController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")

    Q_PROPERTY(NodeCardsModel *nodes READ nodes CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool initialising READ initialising NOTIFY initialisingChanged)
    Q_PROPERTY(bool coreRunning READ coreRunning NOTIFY coreRunningChanged)
    Q_PROPERTY(int selectedNodeId READ selectedNodeId NOTIFY selectedNodeIdChanged)

public:
    static inline const QString kNoNodeText = QStringLiteral("未选节点,点击加速自动获取");
    static constexpr std::chrono::milliseconds kCoreRunningPeriod { 2000 };
    static constexpr std::chrono::milliseconds kRefreshNoticeDuration { 2000 };

    explicit NodesController(NodesServices services, QObject *parent = nullptr);

    void onClose() override;

    [[nodiscard]] NodeCardsModel *nodes() { return &m_cards; }
    [[nodiscard]] const std::vector<NodeModel> &nodeList() const { return m_nodes; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] bool initialising() const { return m_initialising; }
    [[nodiscard]] bool coreRunning() const { return m_coreRunning; }
    [[nodiscard]] int selectedNodeId() const { return m_cards.selectedId(); }
    [[nodiscard]] std::optional<int> latency(int nodeId) const { return m_cards.latency(nodeId); }

    // Copies the core's state and starts its 2-second copy; the screen's first frame comes next.
    void onInit() override;
    Q_INVOKABLE void fetchNodes();
    Q_INVOKABLE void refreshNodes();
    // By row of the list.
    Q_INVOKABLE void selectNode(int row);
    Q_INVOKABLE void testNodeLatency(int row);
    Q_INVOKABLE void testAllNodesLatency();

    void loadSelectedNode();
    void updateSelectedNode();
    void selectNode(const NodeModel &node);
    [[nodiscard]] static QString getNodeTypeText(const NodeModel &node);

    QCoro::Task<> doFetchNodes();
    QCoro::Task<> doRefreshNodes();
    QCoro::Task<> doTestNodeLatency(NodeModel node);
    QCoro::Task<> doTestAllNodesLatency();

Q_SIGNALS:
    void loadingChanged();
    void refreshingChanged();
    void initialisingChanged();
    void coreRunningChanged();
    void selectedNodeIdChanged();

protected:
    // The first load starts.
    void onFirstFrame() override;

private:
    QCoro::Task<> firstLoad();
    QCoro::Task<> watchCoreRunning();
    QCoro::Task<> switchCoreProxy(QString groupName, QString proxyName);
    // Fetches and shows the list; throws what the fetch threw.
    QCoro::Task<int> loadList();
    void setSelectedId(int id);
    void setLoading(bool on);
    void setRefreshing(bool on);
    void setInitialising(bool on);
    void setCoreRunning(bool on);
    void storeLatency(const NodeModel &node, int ms);

    NodesServices m_services;
    std::vector<NodeModel> m_nodes;
    NodeCardsModel m_cards;
    bool m_loading = false;
    bool m_refreshing = false;
    bool m_initialising = true;
    bool m_coreRunning = false;
    bool m_closed = false;
};
