#pragma once

#include <QList>
#include <QObject>

class QTcpServer;

// Loopback TCP listeners that stand in for proxy servers: they accept connections (so a
// latency test measures a real connect) and keep them until the peer goes. One extra port is
// found free and left closed, for a node that cannot be reached.
class NodeListeners : public QObject
{
public:
    explicit NodeListeners(QObject *parent = nullptr);

    // Opens `count` listeners on 127.0.0.1; false when one cannot be opened.
    bool open(int count);
    [[nodiscard]] quint16 port(int index) const;
    [[nodiscard]] quint16 closedPort() const { return m_closedPort; }

private:
    void accept(QTcpServer *server);

    QList<QTcpServer *> m_servers;
    quint16 m_closedPort = 0;
};
