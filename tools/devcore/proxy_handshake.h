#pragma once

#include "connection_meta.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// The first bytes of a connection to the mixed port decide what it speaks: 0x05 opens a
// SOCKS5 greeting (no authentication, CONNECT only), anything else an HTTP proxy request
// (CONNECT, or a plain request with an absolute URL). Once the outbound connection to a
// loopback destination is open, both sockets are handed over in `established` and the
// handshake deletes itself; a refused or failed one answers the client and closes it.
class ProxyHandshake : public QObject
{
    Q_OBJECT
public:
    explicit ProxyHandshake(QTcpSocket *inbound, QObject *parent = nullptr);

Q_SIGNALS:
    void established(
        QTcpSocket *inbound, QTcpSocket *outbound, const ConnectionMeta &meta, const QByteArray &pendingUpload);

private:
    enum class Stage { sniff, http, socksGreeting, socksRequest, connecting };

    void onReadyRead();
    void handleHttp();
    void handleSocksGreeting();
    void handleSocksRequest();
    void connectTo(const QString &host, quint16 port);
    void onConnected();
    void fail(const QByteArray &reply);
    [[nodiscard]] QByteArray refusal() const;
    [[nodiscard]] QByteArray connectFailure() const;

    QTcpSocket *m_inbound;
    QTcpSocket *m_outbound = nullptr;
    Stage m_stage = Stage::sniff;
    bool m_socks = false;
    QByteArray m_buffer;
    ConnectionMeta m_meta;
    // Sent to the client once the destination is reached (CONNECT and SOCKS5).
    QByteArray m_successReply;
    // Bytes for the destination that arrived with the handshake.
    QByteArray m_forward;
    QTimer m_deadline;
};
