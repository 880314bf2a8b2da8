#pragma once

#include "connection_meta.h"

#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class Relay;

// The core's local proxy port: one listener on 127.0.0.1 that speaks HTTP (with CONNECT)
// and SOCKS5. Every connection that reaches its destination becomes a Relay.
class MixedListener : public QObject
{
    Q_OBJECT
public:
    using ChainProvider = std::function<QStringList()>;

    explicit MixedListener(ChainProvider chain, QObject *parent = nullptr);

    bool listen(quint16 port);
    void close();
    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString errorString() const { return m_server.errorString(); }

Q_SIGNALS:
    void relayOpened(Relay *relay);

private:
    void onNewConnection();

    ChainProvider m_chain;
    QTcpServer m_server;
};
