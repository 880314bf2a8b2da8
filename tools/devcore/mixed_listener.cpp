/*
 * Accepts local connections, lets a ProxyHandshake handle each one and turns those it establishes
 * into relays, which are announced to the engine.
 */
#include "mixed_listener.h"

#include "proxy_handshake.h"
#include "relay.h"

#include <QTcpSocket>

MixedListener::MixedListener(ChainProvider chain, QObject *parent)
    : QObject(parent)
    , m_chain(std::move(chain))
{
    connect(&m_server, &QTcpServer::newConnection, this, &MixedListener::onNewConnection);
}

bool MixedListener::listen(quint16 port)
{
    // The server cannot listen while it is already open, so the old port is given up first; if the
    // new one fails, none is open.
    close();
    // Loopback only, whatever the document's "allow-lan" says: this core serves tests.
    return m_server.listen(QHostAddress::LocalHost, port);
}

void MixedListener::close()
{
    if (m_server.isListening()) {
        m_server.close();
    }
}

void MixedListener::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *handshake = new ProxyHandshake(socket, this);
        connect(handshake, &ProxyHandshake::established, this,
            [this](QTcpSocket *inbound, QTcpSocket *outbound, const ConnectionMeta &meta, const QByteArray &pending) {
                // Owned by the listener's parent, not the listener. Announced before start(), so
                // the receiver can connect to its signals first.
                auto *relay = new Relay(inbound, outbound, meta, m_chain(), parent());
                Q_EMIT relayOpened(relay);
                relay->start(pending);
            });
    }
}
