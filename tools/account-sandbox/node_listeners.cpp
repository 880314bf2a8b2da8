#include "node_listeners.h"

#include <QTcpServer>
#include <QTcpSocket>

NodeListeners::NodeListeners(QObject *parent)
    : QObject(parent)
{
}

bool NodeListeners::open(int count)
{
    for (int index = 0; index < count; ++index) {
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        m_servers.append(server);
    }
    // A port that was free a moment ago and that nobody here listens on.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    m_closedPort = probe.serverPort();
    probe.close();
    return true;
}

quint16 NodeListeners::port(int index) const
{
    return m_servers.value(index) ? m_servers.value(index)->serverPort() : 0;
}

void NodeListeners::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // Whatever the client sends is read and dropped.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
