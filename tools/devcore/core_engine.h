#pragma once

#include "mixed_listener.h"
#include "proxy_config.h"
#include "traffic_meter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <optional>

class ControlChannel;
class Relay;

// The development core's state and its answer to every action: initialisation, the
// configuration document, selections, the mixed listener, traffic and connections. Replies
// carry the shapes the client reads; connections are announced as "request" and "close"
// events on the channel.
class CoreEngine : public QObject
{
    Q_OBJECT
public:
    explicit CoreEngine(ControlChannel &channel, QObject *parent = nullptr);

    void handle(const QString &method, const Json &data, const QString &id);

Q_SIGNALS:
    // Asked to end through the "shutdown" action.
    void shutdownRequested();

private:
    [[nodiscard]] Json initClash(const Json &data);
    [[nodiscard]] Json updateConfig(const Json &data);
    [[nodiscard]] Json validateConfig(const Json &data) const;
    [[nodiscard]] Json changeProxy(const Json &data);
    [[nodiscard]] Json startListener();
    [[nodiscard]] Json stopListener();
    [[nodiscard]] Json connections() const;
    [[nodiscard]] Json closeConnection(const Json &data);
    [[nodiscard]] Json closeConnections();
    void testDelay(const Json &data, const QString &id);

    void onRelayOpened(Relay *relay);
    void onTick();
    void pushEvent(const char *type, const Json &connection);

    ControlChannel &m_channel;
    QElapsedTimer m_uptime;
    bool m_initialized = false;
    QString m_homeDirectory;
    QString m_profileId;
    std::optional<ProxyConfig> m_config;
    MixedListener m_listener;
    TrafficMeter m_traffic;
    QTimer m_tick;
    std::map<QString, QPointer<Relay>> m_relays;
    // Counters last announced per connection, so the tick only reports changes.
    std::map<QString, std::pair<qint64, qint64>> m_announced;
};
