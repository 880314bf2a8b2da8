#pragma once

#include "app/routes/route_controller.h"
#include "connection_filter_model.h"
#include "connection_list_model.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include "app/models/json.h"

#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class AppLogger;
class Clock;
class ConnectionsBackend;
class NotificationService;

// The connections tab: the connections the core tracks, at most 40, loaded on request and
// then kept current by the "request" and "close" events the core pushes. Every change copies
// the document, changes the copy and stores it whole; the cards follow in a list model whose
// rows change in place. A refresh runs every 5 s while the tab is on screen and the core
// runs; every 120 s connections older than 5 minutes, or known to be closed, are dropped.
// The timers and the event subscription run from the first frame until the controller closes,
// also while another tab is shown.
class ConnectionsController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")

    Q_PROPERTY(ConnectionListModel *connectionList READ connectionList CONSTANT)
    // The cards the search shows, over the same list.
    Q_PROPERTY(ConnectionFilterModel *shownConnections READ shownConnections CONSTANT)
    Q_PROPERTY(int connectionCount READ connectionCount NOTIFY connectionCountChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The core manager's running flag as last seen: it has no change signal of its own, so it
    // is read again at every refresh, tick, event and closing.
    Q_PROPERTY(bool coreRunning READ coreRunning NOTIFY coreRunningChanged)
    // Set by the screen: the tab is shown.
    Q_PROPERTY(bool screenVisible READ screenVisible WRITE setScreenVisible NOTIFY screenVisibleChanged)

public:
    struct Services {
        ConnectionsBackend &backend;
        NotificationService &notifications;
        AppLogger &logger;
        Clock &clock;
    };

    static constexpr int kMaxConnections = 40;
    static constexpr int kMaxClosedIds = 80;
    static constexpr std::chrono::milliseconds kRefreshPeriod { 5000 };
    static constexpr std::chrono::seconds kCleanupPeriod { 120 };
    static constexpr std::chrono::seconds kMaxAge { 300 };
    static constexpr std::chrono::milliseconds kNotificationDuration { 2000 };

    explicit ConnectionsController(Services services, QObject *parent = nullptr);
    ~ConnectionsController() override;

    // Takes over the back end built for this controller alone, so that it lives as long as it.
    void adopt(std::unique_ptr<ConnectionsBackend> backend);

    void onClose() override;

    [[nodiscard]] ConnectionListModel *connectionList() { return &m_model; }
    [[nodiscard]] ConnectionFilterModel *shownConnections() { return &m_filter; }
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool coreRunning() const { return m_coreRunning; }
    [[nodiscard]] bool screenVisible() const { return m_screenVisible; }
    void setScreenVisible(bool visible);
    [[nodiscard]] const Json &document() const { return m_document; }
    [[nodiscard]] const QSet<QString> &closedIds() const { return m_closedIds; }

    // Pull-to-refresh.
    Q_INVOKABLE void refresh();
    // The dialogs' "确定": close, then tell the result in a notification.
    Q_INVOKABLE void confirmCloseConnection(QString id);
    Q_INVOKABLE void confirmCloseAllConnections();
    // "关闭所有连接" while a search narrows the list: only the shown ones.
    Q_INVOKABLE void confirmCloseShownConnections();

    QCoro::Task<> refreshConnections();
    QCoro::Task<bool> closeConnection(QString id);
    QCoro::Task<bool> closeAllConnections();

Q_SIGNALS:
    void documentChanged();
    void connectionCountChanged();
    void loadingChanged();
    void coreRunningChanged();
    void screenVisibleChanged();

protected:
    // Loading, the timers and the events start.
    void onFirstFrame() override;

private:
    void _limitConnectionsCount(Json &document);
    void _startAutoRefresh();
    void _startListeningToConnectionEvents();
    void _handleConnectionEvent(const Json &event);
    void _startConnectionCleanup();
    void _cleanupOldConnections();

    void onMessage(const Json &message);
    void onRefreshTick();
    QCoro::Task<> periodic(std::chrono::milliseconds period, quint64 ConnectionsController::*generation,
        void (ConnectionsController::*tick)());
    QCoro::Task<> doConfirmCloseConnection(QString id);
    QCoro::Task<> doConfirmCloseAllConnections();
    QCoro::Task<> doConfirmCloseShownConnections();

    // The document's list (an empty one when it has none) and storing a changed list back.
    [[nodiscard]] Json connectionsOf(const Json &document) const;
    void storeDocument(Json document);
    void storeConnections(Json connections);
    void setLoading(bool value);
    void updateCoreRunning();

    Services m_services;
    std::unique_ptr<ConnectionsBackend> m_ownedBackend;
    ConnectionListModel m_model;
    ConnectionFilterModel m_filter { m_model };
    Json m_document;
    int m_connectionCount = 0;
    bool m_loading = false;
    bool m_coreRunning = false;
    bool m_screenVisible = false;
    QSet<QString> m_closedIds;

    // A running timer loop carries the generation it was started with and ends when the
    // generation moves on (restart, close).
    quint64 m_refreshGeneration = 0;
    quint64 m_cleanupGeneration = 0;
    QMetaObject::Connection m_eventSubscription;
    bool m_closed = false;
};
