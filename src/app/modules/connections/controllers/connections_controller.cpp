/*
 * Keeps a JSON document of the core's connections and mirrors it into the card model. Replies to a
 * refresh, pushed events, the clean-up and successful closings all end in storeDocument, which
 * rebuilds the cards and emits the change signals. The document runs oldest first, so trimming
 * takes from the front, while the cards run newest first. Work that waits for the core or the
 * clock is done in coroutines, which check that the controller still exists before they touch it
 * after a wait. The ids in m_closedIds let the clean-up drop entries whose closing was already
 * seen.
 */
#include "connections_controller.h"

#include "app/base/clock.h"
#include "app/core/app_logger.h"
#include "app/widgets/notification_service.h"
#include "connections_backend.h"

#include <QPointer>

#include <QCoreApplication>
#include <algorithm>

namespace
{
const char *const kConnections = "connections";

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Compares optionals, so two empty ones are equal: when idOf finds no id on either side, the
// entries count as the same connection.
bool sameId(const Json &entry, const std::optional<QString> &id)
{
    return entry.is_object() && connection_text::idOf(entry) == id;
}
} // namespace

ConnectionsController::ConnectionsController(Services services, QObject *parent)
    : RouteController(services.notifications, parent)
    , m_services(services)
{
    // Gives the document its array from the start. Nothing is requested or subscribed here; that
    // waits for onFirstFrame.
    storeDocument(Json { { kConnections, Json::array() } });
    updateCoreRunning();
}

ConnectionsController::~ConnectionsController()
{
    // Runs while the members still exist, so the subscription is cut and the generations move on
    // before anything is destroyed.
    if (!m_closed) {
        onClose();
    }
}

// Services holds the back end only by reference. Adopting it changes its lifetime, not which
// object the calls go to.
void ConnectionsController::adopt(std::unique_ptr<ConnectionsBackend> backend) { m_ownedBackend = std::move(backend); }

void ConnectionsController::onFirstFrame()
{
    // A controller closed before its first frame must not start loops or a subscription, since
    // onClose has already run and returns early if called again.
    if (m_closed) {
        return;
    }
    refresh();
    _startAutoRefresh();
    _startListeningToConnectionEvents();
    _startConnectionCleanup();
}

void ConnectionsController::onClose()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    // A loop asleep in periodic cannot be woken from here; it finds the changed number when its
    // sleep ends and returns.
    ++m_refreshGeneration;
    ++m_cleanupGeneration;
    // If the first frame never came, the connection is a default one and disconnecting it does
    // nothing.
    QObject::disconnect(m_eventSubscription);
}

void ConnectionsController::setScreenVisible(bool visible)
{
    if (m_screenVisible == visible) {
        return;
    }
    m_screenVisible = visible;
    Q_EMIT screenVisibleChanged();
}

// ---- the document ----------------------------------------------------------------------------

Json ConnectionsController::connectionsOf(const Json &document) const
{
    // Returns a copy, so callers can erase from or append to it and store it back without altering
    // m_document halfway. A missing or non-array list gives an empty array.
    if (document.is_object()) {
        const auto it = document.find(kConnections);
        if (it != document.end() && it->is_array()) {
            return *it;
        }
    }
    return Json::array();
}

void ConnectionsController::storeDocument(Json document)
{
    m_document = std::move(document);
    const Json connections = connectionsOf(m_document);
    const int count = static_cast<int>(connections.size());
    // Newest first: the last one in the document is the top card.
    std::vector<ConnectionCard> cards;
    cards.reserve(connections.size());
    // Walks backwards: a document of c1, c2, c3 gives the cards c3, c2, c1.
    for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
        cards.push_back(ConnectionCard::from(*it));
    }
    m_model.sync(cards);
    Q_EMIT documentChanged();
    // An update of a known connection leaves the count as it was, so documentChanged is emitted
    // but connectionCountChanged is not.
    if (m_connectionCount != count) {
        m_connectionCount = count;
        Q_EMIT connectionCountChanged();
    }
}

void ConnectionsController::storeConnections(Json connections)
{
    // Starts from the whole document so that its other keys survive; only the list is replaced.
    Json document = m_document.is_object() ? m_document : Json::object();
    document[kConnections] = std::move(connections);
    storeDocument(std::move(document));
}

void ConnectionsController::setLoading(bool value)
{
    if (m_loading == value) {
        return;
    }
    m_loading = value;
    Q_EMIT loadingChanged();
}

void ConnectionsController::updateCoreRunning()
{
    const bool running = m_services.backend.isRunning();
    if (m_coreRunning == running) {
        return;
    }
    m_coreRunning = running;
    Q_EMIT coreRunningChanged();
}

// ---- refreshing --------------------------------------------------------------------------------

void ConnectionsController::refresh() { detach(refreshConnections(), QStringLiteral("connections refresh")); }

QCoro::Task<> ConnectionsController::refreshConnections()
{
    // Becomes null if the controller is destroyed during the wait. After the co_await no member
    // may be used until this has been checked.
    QPointer self(this);
    setLoading(true);
    QString reply;
    std::optional<QString> failure;
    try {
        reply = co_await m_services.backend.getConnections();
    } catch (const std::exception &error) {
        // Only kept here and logged further down, because the logger is reached through a member
        // and the check of self has to come first.
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        // Parsing and the shape check come before storing, so a reply that fails either leaves the
        // old list on screen. A reply of "{}" passes both and empties the list.
        try {
            Json document = json::parse(reply);
            if (!document.is_object()) {
                throw JsonShapeError("连接信息不是 JSON 对象");
            }
            // Trimmed before storing, so the cards, the count and the log line agree: a reply of
            // 100 is reported as 40.
            _limitConnectionsCount(document);
            storeDocument(std::move(document));
            m_services.logger.info(QStringLiteral("刷新连接成功，获取到%1个连接").arg(m_connectionCount));
            // The fresh reply replaces the list, so ids remembered before it no longer make the
            // clean-up drop entries.
            m_closedIds.clear();
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
    }
    if (failure) {
        m_services.logger.error(QStringLiteral("刷新连接失败: ") + *failure);
    }
    updateCoreRunning();
    // Reached after success and failure alike. If m_loading stayed set, onRefreshTick would skip
    // its refreshes from then on.
    setLoading(false);
}

void ConnectionsController::_limitConnectionsCount(Json &document)
{
    try {
        const auto it = document.find(kConnections);
        if (it == document.end() || !it->is_array() || it->size() <= kMaxConnections) {
            return;
        }
        // The oldest entries are at the front: of 100, the first 60 go and the last 40 stay.
        it->erase(it->begin(), it->end() - kMaxConnections);
        m_services.logger.info(QStringLiteral("连接数量已限制为最大 %1 个").arg(kMaxConnections));
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("限制连接数量失败: ") + errorText(error));
    }
}

// ---- timers ----------------------------------------------------------------------------------

void ConnectionsController::_startAutoRefresh()
{
    detach(periodic(kRefreshPeriod, &ConnectionsController::m_refreshGeneration, &ConnectionsController::onRefreshTick),
        QStringLiteral("connections auto refresh"));
}

void ConnectionsController::_startConnectionCleanup()
{
    detach(periodic(kCleanupPeriod, &ConnectionsController::m_cleanupGeneration,
               &ConnectionsController::_cleanupOldConnections),
        QStringLiteral("connections clean-up"));
    m_services.logger.info(QStringLiteral("已启动连接自动清理，间隔: %1秒").arg(kCleanupPeriod.count()));
}

// Starting a timer again ends the loop that ran before it: it sees the generation move on.
QCoro::Task<> ConnectionsController::periodic(
    std::chrono::milliseconds period, quint64 ConnectionsController::*generation, void (ConnectionsController::*tick)())
{
    QPointer self(this);
    Clock &clock = m_services.clock;
    // Takes the next number for this loop. The first start holds 1; a second start makes the
    // counter 2, and the loop holding 1 ends at its next wake-up.
    const quint64 mine = ++(this->*generation);
    for (;;) {
        // The sleep comes before the tick, so the first tick is one full period after the start.
        co_await clock.sleep(period);
        // self is tested first, because the other two conditions read members of the controller.
        if (!self || self->m_closed || self->*generation != mine) {
            co_return;
        }
        (this->*tick)();
    }
}

// Refreshes only while somebody can see the list and the core can answer; a refresh still
// waiting for its reply is not joined by another.
void ConnectionsController::onRefreshTick()
{
    // Read before the test below, so a core that started or stopped since the last tick already
    // counts in this one. It is also read while the tab is hidden.
    updateCoreRunning();
    if (m_screenVisible && m_coreRunning && !m_loading) {
        refresh();
    }
}

void ConnectionsController::_cleanupOldConnections()
{
    try {
        const Json connections = connectionsOf(m_document);
        // An empty list ends the pass here, before the size of the closed-id cache is looked at.
        if (connections.empty()) {
            return;
        }
        const QDateTime now = m_services.clock.now();
        const qint64 maxAgeMs = std::chrono::milliseconds(kMaxAge).count();
        Json kept = Json::array();
        for (const Json &entry : connections) {
            bool expired = false;
            // An entry lacking either key is kept, whatever its age and even if its id is known to
            // be closed.
            if (entry.is_object() && entry.contains("start") && entry.contains("id")) {
                const std::optional<QString> id = connection_text::idOf(entry);
                const Json &start = entry["start"];
                const std::optional<QDateTime> started = start.is_string()
                    ? connection_text::parseStart(QString::fromStdString(start.get<std::string>()))
                    : std::nullopt;
                // The age limit is strict: with a maximum of 300000 ms, an entry of exactly 300000
                // ms stays and one of 300001 ms goes. A start that cannot be parsed leaves only
                // the closed ids to decide.
                expired = (id && m_closedIds.contains(*id)) || (started && started->msecsTo(now) > maxAgeMs);
            }
            if (!expired) {
                kept.push_back(entry);
            }
        }
        if (kept.size() > static_cast<std::size_t>(kMaxConnections)) {
            kept.erase(kept.begin(), kept.end() - kMaxConnections);
        }
        // Entries are only dropped in this pass, never changed, so equal sizes mean the same list
        // and nothing needs storing or signalling.
        if (kept.size() != connections.size()) {
            const auto before = connections.size();
            // Both sizes are taken before kept is moved away, as the log line needs them
            // afterwards.
            const auto after = kept.size();
            storeConnections(std::move(kept));
            m_services.logger.info(QStringLiteral("已清理过期连接，清理前: %1, 清理后: %2").arg(before).arg(after));
        }
        // Checked after the ids have served this pass: 80 are kept for the next one, 81 empty the
        // set.
        if (m_closedIds.size() > kMaxClosedIds) {
            m_closedIds.clear();
            m_services.logger.info(QStringLiteral("已清理已关闭连接ID缓存"));
        }
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("清理旧连接失败: ") + errorText(error));
    }
}

// ---- pushed events -------------------------------------------------------------------------

void ConnectionsController::_startListeningToConnectionEvents()
{
    // Drops an earlier subscription first; otherwise a second start would deliver each event
    // twice.
    QObject::disconnect(m_eventSubscription);
    m_eventSubscription
        = connect(&m_services.backend, &ConnectionsBackend::messageReceived, this, &ConnectionsController::onMessage);
    m_services.logger.info(QStringLiteral("已开始监听连接事件"));
}

void ConnectionsController::onMessage(const Json &message)
{
    if (!message.is_object()) {
        return;
    }
    const auto method = message.find("method");
    const auto data = message.find("data");
    // The end checks come before the values are read. Anything other than a "message" with data is
    // left alone without a log line, since the channel carries other messages as well.
    if (method == message.end() || !method->is_string() || method->get<std::string>() != "message"
        || data == message.end()) {
        return;
    }
    // The event may come as JSON text or as an object; both end in the same handler. Data of other
    // kinds is ignored.
    if (data->is_string()) {
        Json event;
        try {
            event = json::parse(QString::fromStdString(data->get<std::string>()));
        } catch (const std::exception &error) {
            m_services.logger.error(QStringLiteral("解析连接事件字符串失败: ") + errorText(error));
            return;
        }
        _handleConnectionEvent(event);
    } else if (data->is_object()) {
        _handleConnectionEvent(Json(*data));
    }
}

void ConnectionsController::_handleConnectionEvent(const Json &event)
{
    try {
        if (!event.is_object()) {
            throw JsonShapeError("事件不是 JSON 对象");
        }
        const auto typeField = event.find("type");
        // A missing or non-text type becomes an empty string, which matches neither branch and
        // ends in the plain return.
        const std::string type
            = typeField != event.end() && typeField->is_string() ? typeField->get<std::string>() : std::string();
        const auto dataField = event.find("data");
        const Json data = dataField != event.end() ? *dataField : Json();
        if (type == "request") {
            if (!data.is_object()) {
                m_services.logger.warning(QStringLiteral("连接数据格式不正确: ") + json::dump(data));
                return;
            }
            Json connections = connectionsOf(m_document);
            const std::optional<QString> id = connection_text::idOf(data);
            // A known id is replaced where it stands, so its card keeps its row; an unknown one is
            // appended and becomes the top card.
            const auto found
                = std::find_if(connections.begin(), connections.end(), [&id](const Json &e) { return sameId(e, id); });
            if (found != connections.end()) {
                *found = data;
            } else {
                connections.push_back(data);
                // One entry was added, so removing one from the front brings a full list of 40
                // back from 41 to 40.
                if (connections.size() > static_cast<std::size_t>(kMaxConnections)) {
                    connections.erase(connections.begin());
                }
            }
            storeConnections(std::move(connections));
        } else if (type == "close") {
            if (!data.is_object()) {
                m_services.logger.warning(QStringLiteral("关闭连接数据格式不正确: ") + json::dump(data));
                return;
            }
            const std::optional<QString> id = connection_text::idOf(data);
            // Remembered even when no entry has this id, so a request event that arrives after the
            // close is dropped at the next clean-up.
            if (id) {
                m_closedIds.insert(*id);
            }
            Json connections = connectionsOf(m_document);
            const auto before = connections.size();
            connections.erase(
                std::remove_if(connections.begin(), connections.end(), [&id](const Json &e) { return sameId(e, id); }),
                connections.end());
            const auto after = connections.size();
            storeConnections(std::move(connections));
            // Without a matching entry the list is stored unchanged and nothing is logged.
            if (after != before) {
                m_services.logger.info(QStringLiteral("关闭连接: %1, 移除前: %2, 移除后: %3")
                                           .arg(id.value_or(QString()))
                                           .arg(before)
                                           .arg(after));
            }
        } else {
            return;
        }
        updateCoreRunning();
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("处理连接事件失败: ") + errorText(error));
    }
}

// ---- closing -------------------------------------------------------------------------------

QCoro::Task<bool> ConnectionsController::closeConnection(QString id)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        // Only a failure counts: the core's own answer does not change what the list shows.
        (void)co_await m_services.backend.closeConnection(id);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        // With the controller gone there is no list or logger to use, but the caller still learns
        // whether the call threw.
        co_return !failure;
    }
    if (failure) {
        m_services.logger.error(QStringLiteral("关闭连接失败: ") + *failure);
        co_return false;
    }
    // The entry is removed here without waiting for the core's close event. When that event
    // follows, it finds nothing to remove.
    m_closedIds.insert(id);
    Json connections = connectionsOf(m_document);
    const std::optional<QString> wanted(id);
    connections.erase(
        std::remove_if(connections.begin(), connections.end(), [&wanted](const Json &e) { return sameId(e, wanted); }),
        connections.end());
    storeConnections(std::move(connections));
    updateCoreRunning();
    co_return true;
}

QCoro::Task<bool> ConnectionsController::closeAllConnections()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        (void)co_await m_services.backend.closeConnections();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return !failure;
    }
    if (failure) {
        m_services.logger.error(QStringLiteral("关闭所有连接失败: ") + *failure);
        co_return false;
    }
    // Replaces the whole document, including any other keys, where closing a single connection
    // keeps them.
    storeDocument(Json { { kConnections, Json::array() } });
    m_closedIds.clear();
    updateCoreRunning();
    co_return true;
}

void ConnectionsController::confirmCloseConnection(QString id)
{
    detach(doConfirmCloseConnection(std::move(id)), QStringLiteral("close connection"));
}

void ConnectionsController::confirmCloseAllConnections()
{
    detach(doConfirmCloseAllConnections(), QStringLiteral("close all connections"));
}

QCoro::Task<> ConnectionsController::doConfirmCloseConnection(QString id)
{
    QPointer self(this);
    const bool closed = co_await closeConnection(std::move(id));
    if (!self) {
        co_return;
    }
    if (closed) {
        notify(QCoreApplication::translate("ConnectionsController", "成功"),
            QCoreApplication::translate("ConnectionsController", "已关闭连接"), {}, {}, kNotificationDuration);
    } else {
        notify(QCoreApplication::translate("ConnectionsController", "失败"),
            QCoreApplication::translate("ConnectionsController", "关闭连接失败"), {}, {}, kNotificationDuration);
    }
}

void ConnectionsController::confirmCloseShownConnections()
{
    detach(doConfirmCloseShownConnections(), QStringLiteral("close shown connections"));
}

QCoro::Task<> ConnectionsController::doConfirmCloseShownConnections()
{
    QPointer self(this);
    // Taken now: the list goes on changing while they close.
    const QStringList ids = m_filter.shownIds();
    int failed = 0;
    // Closes one after another. Each success removes its entry from the list at once, so the shown
    // rows shrink during the loop while the ids stay fixed.
    for (const QString &id : ids) {
        const bool closed = co_await closeConnection(id);
        if (!self) {
            co_return;
        }
        failed += closed ? 0 : 1;
    }
    // One failure is enough for the failure text: with three ids and one failure it says 1, though
    // the other two are already gone. With no ids the loop is skipped and success reports 0.
    if (failed == 0) {
        notify(QCoreApplication::translate("ConnectionsController", "成功"),
            QCoreApplication::translate("ConnectionsController", "已关闭 %1 个连接").arg(ids.size()), {}, {},
            kNotificationDuration);
    } else {
        notify(QCoreApplication::translate("ConnectionsController", "失败"),
            QCoreApplication::translate("ConnectionsController", "%1 个连接关闭失败").arg(failed), {}, {},
            kNotificationDuration);
    }
}

QCoro::Task<> ConnectionsController::doConfirmCloseAllConnections()
{
    QPointer self(this);
    const bool closed = co_await closeAllConnections();
    if (!self) {
        co_return;
    }
    if (closed) {
        notify(QCoreApplication::translate("ConnectionsController", "成功"),
            QCoreApplication::translate("ConnectionsController", "已关闭所有连接"), {}, {}, kNotificationDuration);
    } else {
        notify(QCoreApplication::translate("ConnectionsController", "失败"),
            QCoreApplication::translate("ConnectionsController", "关闭所有连接失败"), {}, {}, kNotificationDuration);
    }
}
