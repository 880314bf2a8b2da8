/*
 * Turns requests from the control channel into replies and keeps the state behind them: the loaded
 * configuration, the local listener, its open relays and the traffic counters. A request enters
 * through handle(), which runs the method for its action and sends the result; the delay test
 * instead replies by itself, normally from a callback once its connection attempt ends. The client
 * has to send initClash, then updateConfig, then startListener, since each step needs what the one
 * before it has set. Relays from the listener feed the traffic meter and are announced as events,
 * and a periodic tick reports their growth.
 */
#include "core_engine.h"

#include "control_channel.h"
#include "dev_log.h"
#include "latency_probe.h"
#include "relay.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace
{
// One timer drives both the traffic meter and the "request" updates for open connections, so
// changing this period changes the pace of both.
constexpr int kTickMs = 1000;
constexpr int kDefaultDelayTimeoutMs = 5000;

// Actions answered before "initClash": the ones that ask about the state, and the one that ends.
bool allowedBeforeInit(const QString &method)
{
    // "message" is on the list although it is no real request: before initialisation it would
    // otherwise be answered with the error text, while handle() leaves it without a reply.
    static const QStringList kAllowed { QStringLiteral("initClash"), QStringLiteral("getIsInit"),
        QStringLiteral("getIsRunning"), QStringLiteral("shutdown"), QStringLiteral("message") };
    return kAllowed.contains(method);
}

// Anything but a JSON string becomes empty text instead of an exception, so initClash answers
// false to a malformed request rather than failing with an error text.
QString dataText(const Json &data)
{
    return data.is_string() ? QString::fromStdString(data.get<std::string>()) : QString();
}

// The client sends structured requests as JSON text; an object is taken as it is.
Json dataObject(const Json &data)
{
    // Parsing runs with exceptions turned off: broken JSON gives a discarded value, which is not
    // an object, so bad syntax and a wrong type both end in the one error below.
    Json object = data.is_string() ? Json::parse(data.get<std::string>(), nullptr, false) : data;
    if (!object.is_object()) {
        throw std::runtime_error("请求数据应为 JSON 对象");
    }
    return object;
}

Json counters(qint64 up, qint64 down) { return Json { { "up", up }, { "down", down } }; }
} // namespace

// The listener gets a function rather than a fixed chain, so each new relay sees the selection of
// that moment, and DIRECT until a configuration is loaded. The function reads m_config, which is
// declared before m_listener and therefore outlives it.
CoreEngine::CoreEngine(ControlChannel &channel, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_listener([this] { return m_config ? m_config->chain() : QStringList { QStringLiteral("DIRECT") }; }, this)
{
    // getRunTime counts milliseconds from here, the creation of the engine, not from the opening
    // of the listener.
    m_uptime.start();
    connect(&m_channel, &ControlChannel::requestReceived, this, &CoreEngine::handle);
    connect(&m_listener, &MixedListener::relayOpened, this, &CoreEngine::onRelayOpened);
    connect(&m_tick, &QTimer::timeout, this, &CoreEngine::onTick);
    m_tick.start(kTickMs);
}

// Exceptions thrown by the action methods end here and become a text reply, so a malformed request
// still gets an answer and the engine keeps running. A new action needs a branch here, and one
// that must work before initClash also needs an entry in allowedBeforeInit().
void CoreEngine::handle(const QString &method, const Json &data, const QString &id)
{
    // Captures method and id by reference, which holds only while handle() is running. A reply
    // sent later must copy the id, as testDelay() does for its callback.
    const auto answer = [this, &method, &id](const Json &result) { m_channel.reply(method, id, result); };
    if (!m_initialized && !allowedBeforeInit(method)) {
        answer(QStringLiteral("核心尚未初始化: 请先调用 initClash").toStdString());
        return;
    }
    try {
        if (method == QStringLiteral("initClash")) {
            answer(initClash(data));
        } else if (method == QStringLiteral("getIsInit")) {
            answer(m_initialized);
        } else if (method == QStringLiteral("getIsRunning")) {
            answer(m_listener.isListening());
        } else if (method == QStringLiteral("forceGc") || method == QStringLiteral("startLog")
            || method == QStringLiteral("stopLog")) {
            answer(true);
        } else if (method == QStringLiteral("shutdown")) {
            // The reply goes out before the signal, because the receiver of the signal ends the
            // process after a short grace period.
            answer(true);
            Q_EMIT shutdownRequested();
        } else if (method == QStringLiteral("validateConfig")) {
            answer(validateConfig(data));
        } else if (method == QStringLiteral("updateConfig")) {
            answer(updateConfig(data));
        } else if (method == QStringLiteral("getProxies")) {
            answer(m_config ? m_config->toProxiesJson() : Json { { "proxies", Json::object() } });
        } else if (method == QStringLiteral("changeProxy")) {
            answer(changeProxy(data));
        } else if (method == QStringLiteral("getTraffic")) {
            answer(counters(m_traffic.uploadRate(), m_traffic.downloadRate()));
        } else if (method == QStringLiteral("getTotalTraffic")) {
            answer(counters(m_traffic.upload(), m_traffic.download()));
        } else if (method == QStringLiteral("resetTraffic")) {
            m_traffic.resetTotals();
            answer(true);
        } else if (method == QStringLiteral("asyncTestDelay")) {
            // No answer() here: testDelay() sends its own reply under this id, and a second one
            // would answer the same request twice. Only an exception for bad data is still
            // answered by the handler below.
            testDelay(data, id);
        } else if (method == QStringLiteral("getConnections")) {
            answer(connections());
        } else if (method == QStringLiteral("closeConnections")) {
            answer(closeConnections());
        } else if (method == QStringLiteral("closeConnection")) {
            answer(closeConnection(data));
        } else if (method == QStringLiteral("startListener")) {
            answer(startListener());
        } else if (method == QStringLiteral("stopListener")) {
            answer(stopListener());
        } else if (method == QStringLiteral("getProfile")) {
            // The document is returned only when the requested id equals the profile id of the
            // last accepted updateConfig; otherwise the reply is empty text.
            answer(m_config && dataText(data) == m_profileId ? m_config->document() : Json(""));
        } else if (method == QStringLiteral("getCurrentProfileName")) {
            answer(m_profileId.toStdString());
        } else if (method == QStringLiteral("getRunTime")) {
            answer(m_uptime.elapsed());
        } else if (method == QStringLiteral("getMemory")) {
            answer("0");
        } else if (method == QStringLiteral("getCountryCode")) {
            answer("");
        } else if (method == QStringLiteral("getExternalProviders")) {
            answer("[]");
        } else if (method == QStringLiteral("message")) {
            // Events travel from the core to the client only.
        } else {
            answer(QStringLiteral("开发核心不支持此操作: %1").arg(method).toStdString());
        }
    } catch (const std::exception &error) {
        answer(QStringLiteral("处理 %1 失败: %2").arg(method, QString::fromUtf8(error.what())).toStdString());
    }
}

Json CoreEngine::initClash(const Json &data)
{
    const QString home = dataText(data);
    // A failed check leaves m_initialized as it was, so the client can try again, and an earlier
    // success still counts.
    if (home.isEmpty() || !QFileInfo(home).isDir()) {
        devlog::line(QStringLiteral("主目录不存在: %1").arg(home));
        return false;
    }
    m_homeDirectory = QDir(home).absolutePath();
    m_initialized = true;
    return true;
}

// Builds a configuration only to see whether that throws, and drops it; the loaded one stays
// untouched. Empty text means valid, any other text is the reason for the refusal.
Json CoreEngine::validateConfig(const Json &data) const
{
    try {
        (void)ProxyConfig::fromDocument(dataObject(data));
        return "";
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what()).toStdString();
    }
}

// Builds the new configuration aside and applies the saved selections to it before anything is
// stored, so a bad document or selection leaves the old configuration and profile id in force.
// Empty text means success, as in validateConfig().
Json CoreEngine::updateConfig(const Json &data)
{
    try {
        const Json request = dataObject(data);
        // A missing "config" becomes null, which fromDocument() refuses because it is not an
        // object.
        ProxyConfig config = ProxyConfig::fromDocument(request.value("config", Json()));
        const Json params = request.value("params", Json::object());
        const Json selected = params.is_object() ? params.value("selected-map", Json::object()) : Json::object();
        if (!selected.is_object()) {
            throw std::runtime_error("\"selected-map\" 应为对象");
        }
        for (const auto &[group, proxy] : selected.items()) {
            // The empty mapping "" -> "" means "nothing to select".
            if (group.empty() || !proxy.is_string()) {
                continue;
            }
            const QString failure
                = config.select(QString::fromStdString(group), QString::fromStdString(proxy.get<std::string>()));
            // One selection that does not fit the document rejects the whole update: with {"Auto":
            // "n9"} and no member n9 in Auto, the client gets the reason and the previous
            // configuration stays.
            if (!failure.isEmpty()) {
                throw std::runtime_error(failure.toStdString());
            }
        }
        // Has to be worked out before m_config is replaced, since afterwards both sides would be
        // the same port. The first configuration always counts as a change.
        const bool portChanged = !m_config || m_config->mixedPort() != config.mixedPort();
        m_profileId = QString::fromStdString(request.value("profile-id", std::string()));
        m_config = std::move(config);
        // Only a listener that is already open is moved. Going from port 7890 to 7891 while
        // listening reopens it on 7891; while stopped, the new port is just stored and
        // startListener() picks it up.
        if (m_listener.isListening() && portChanged
            && !m_listener.listen(static_cast<quint16>(m_config->mixedPort()))) {
            return QStringLiteral("监听端口 %1 失败: %2")
                .arg(m_config->mixedPort())
                .arg(m_listener.errorString())
                .toStdString();
        }
        return "";
    } catch (const std::exception &error) {
        return QStringLiteral("配置无效: %1").arg(QString::fromUtf8(error.what())).toStdString();
    }
}

Json CoreEngine::changeProxy(const Json &data)
{
    if (!m_config) {
        return "配置尚未加载";
    }
    // select() returns empty text on success, which is also the success reply here. The new choice
    // applies to relays opened from now on, because a relay is given its chain when it is created.
    const Json request = dataObject(data);
    return m_config
        ->select(QString::fromStdString(request.value("group-name", std::string())),
            QString::fromStdString(request.value("proxy-name", std::string())))
        .toStdString();
}

Json CoreEngine::startListener()
{
    if (!m_config) {
        return false;
    }
    const auto port = static_cast<quint16>(m_config->mixedPort());
    // Being open on the right port already is a success. Calling listen() again would close the
    // port and open it anew for nothing.
    if (m_listener.isListening() && m_listener.port() == port) {
        return true;
    }
    if (!m_listener.listen(port)) {
        devlog::line(QStringLiteral("监听端口 %1 失败: %2").arg(port).arg(m_listener.errorString()));
        return false;
    }
    devlog::line(QStringLiteral("混合代理端口已打开: 127.0.0.1:%1").arg(port));
    return true;
}

Json CoreEngine::stopListener()
{
    // This only stops new connections from being accepted. Relays already open keep running until
    // closeConnection() or closeConnections() ends them.
    m_listener.close();
    return true;
}

Json CoreEngine::connections() const
{
    Json list = Json::array();
    for (const auto &[id, relay] : m_relays) {
        // The map holds QPointers, which turn null when a relay is destroyed, so entries are
        // tested before use here and in the other loops.
        if (relay) {
            list.push_back(relay->toJson());
        }
    }
    Json reply = Json::object();
    // The totals come from the meter and not from the listed relays, so the bytes of a connection
    // still count after it has left the list.
    reply["downloadTotal"] = m_traffic.download();
    reply["uploadTotal"] = m_traffic.upload();
    reply["connections"] = list;
    return reply;
}

Json CoreEngine::closeConnection(const Json &data)
{
    const auto it = m_relays.find(dataText(data));
    if (it == m_relays.end() || !it->second) {
        return false;
    }
    it->second->close();
    return true;
}

Json CoreEngine::closeConnections()
{
    // Works on a copy because the closed handler erases entries from m_relays; if a relay reports
    // its end from within close(), looping over the map itself would leave an invalid iterator.
    const auto relays = m_relays;
    for (const auto &[id, relay] : relays) {
        if (relay) {
            relay->close();
        }
    }
    return true;
}

// Replies with {"value": delay}, or with value -1 and an "error" text when the proxy is unknown or
// the probe fails. Bad request data throws and is answered by handle().
void CoreEngine::testDelay(const Json &data, const QString &id)
{
    const auto fail = [this, &id](const QString &reason) {
        m_channel.reply(
            QStringLiteral("asyncTestDelay"), id, Json { { "value", -1 }, { "error", reason.toStdString() } });
    };
    const Json request = dataObject(data);
    const QString name = QString::fromStdString(request.value("proxy-name", std::string()));
    const ProxyConfig::Proxy *proxy = m_config ? m_config->proxy(name) : nullptr;
    if (!proxy) {
        fail(QStringLiteral("代理不存在: %1").arg(name));
        return;
    }
    const int timeout = request.value("timeout", kDefaultDelayTimeoutMs);
    // The callback may run long after handle() has returned, so it holds its own copy of the id.
    // Server and port are read from the proxy now, so a later updateConfig does not affect a probe
    // under way.
    latency::measure(proxy->server, proxy->port, timeout, this, [this, id](int delay, const QString &error) {
        Json result = Json { { "value", delay } };
        if (!error.isEmpty()) {
            result["error"] = error.toStdString();
        }
        m_channel.reply(QStringLiteral("asyncTestDelay"), id, result);
    });
}

// The listener emits its signal before it starts the relay, so these connections are in place
// before the relay is told to move any bytes.
void CoreEngine::onRelayOpened(Relay *relay)
{
    m_relays[relay->id()] = relay;
    connect(relay, &Relay::transferred, this, [this](qint64 up, qint64 down) { m_traffic.add(up, down); });
    connect(relay, &Relay::closed, this, [this](Relay *closed) {
        // Both maps are keyed by the relay id and must lose the entry together, or m_announced
        // would keep counters for connections that are gone.
        m_relays.erase(closed->id());
        m_announced.erase(closed->id());
        pushEvent("close", Json { { "id", closed->id().toStdString() } });
    });
    // Records the counters that the first "request" event carries, so the next tick stays quiet
    // unless bytes have moved since.
    m_announced[relay->id()] = { relay->upload(), relay->download() };
    pushEvent("request", relay->toJson());
}

void CoreEngine::onTick()
{
    m_traffic.tick();
    for (const auto &[id, relay] : m_relays) {
        if (!relay) {
            continue;
        }
        auto &last = m_announced[id];
        const std::pair<qint64, qint64> now { relay->upload(), relay->download() };
        // With {100, 2000} announced last and {100, 3500} now, one event goes out and the record
        // moves on; if the next tick finds the same pair, nothing is sent.
        if (now != last) {
            last = now;
            pushEvent("request", relay->toJson());
        }
    }
}

// Every event uses the outer method "message"; the inner "type" tells an opened or changed
// connection ("request") from an ended one ("close").
void CoreEngine::pushEvent(const char *type, const Json &connection)
{
    Json message = Json::object();
    message["method"] = "message";
    message["data"] = Json { { "type", type }, { "data", connection } };
    m_channel.push(message);
}
