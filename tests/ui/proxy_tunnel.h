#pragma once

#include "quick_support.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// Traffic through the development core's mixed port to a loopback server, for the end-to-end
// tests: nothing leaves the machine.

// A loopback server that sends back whatever it receives.
class EchoServer
{
public:
    EchoServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            }
        });
    }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// Opens `socket` to the echo server through the proxy's HTTP CONNECT; true once the proxy
// has answered 200 and the tunnel stands.
inline bool openTunnel(QTcpSocket &socket, quint16 proxyPort, quint16 echoPort)
{
    socket.connectToHost(QHostAddress::LocalHost, proxyPort);
    if (!socket.waitForConnected(5000)) {
        return false;
    }
    socket.write(
        QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n").arg(echoPort).toLatin1());
    QByteArray answer;
    while (!answer.contains("\r\n\r\n")) {
        if (!quick::waitUntil([&] { return socket.bytesAvailable() > 0; }, 5000)) {
            return false;
        }
        answer += socket.readAll();
    }
    return answer.startsWith("HTTP/1.1 200") || answer.startsWith("HTTP/1.0 200");
}

// Sends `payload` through a tunnel and reads it back.
inline bool echoesThrough(QTcpSocket &socket, const QByteArray &payload)
{
    socket.write(payload);
    QByteArray echoed;
    const bool back = quick::waitUntil(
        [&] {
            echoed += socket.readAll();
            return echoed.size() >= payload.size();
        },
        5000);
    return back && echoed == payload;
}

// Sends `payload` to the echo server through the proxy and reads it back.
inline bool roundTripThroughProxy(quint16 proxyPort, quint16 echoPort, const QByteArray &payload)
{
    QTcpSocket socket;
    return openTunnel(socket, proxyPort, echoPort) && echoesThrough(socket, payload);
}
