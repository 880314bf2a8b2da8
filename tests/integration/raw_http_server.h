#pragma once

// A loopback HTTP server that answers every request with a reply the account sandbox would
// never send: a body of a given size, with or without its length declared, or one that drips
// a byte at a time. For the client's limits on what it takes in.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <memory>

class RawHttpServer
{
public:
    enum class Mode {
        declaredBody, // Content-Length, then the body
        undeclaredBody, // no length: the body runs until the connection closes
        drip, // a declared body, one byte every dripInterval
    };

    RawHttpServer(Mode mode, QByteArray body)
        : m_mode(mode)
        , m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRequest(socket); });
            }
        });
    }

    [[nodiscard]] QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    [[nodiscard]] int requests() const { return m_requests; }
    // Body bytes written so far, over all requests.
    [[nodiscard]] qint64 written() const { return m_written; }

private:
    void onRequest(QTcpSocket *socket)
    {
        QByteArray &seen = m_pending[socket];
        seen += socket->readAll();
        if (!seen.contains("\r\n\r\n") || socket->property("answered").toBool()) {
            return;
        }
        socket->setProperty("answered", true);
        ++m_requests;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (m_mode == Mode::undeclaredBody) {
            head += "Connection: close\r\n";
        } else {
            head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        }
        socket->write(head + "\r\n");
        if (m_mode == Mode::drip) {
            auto *timer = new QTimer(socket);
            auto offset = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, offset] {
                if (*offset < m_body.size()) {
                    socket->write(m_body.mid((*offset)++, 1));
                    ++m_written;
                }
            });
            timer->start(50);
            return;
        }
        // In pieces, each once the last has drained: the client may stop reading and hang up
        // part way, and nothing is queued beyond what it took.
        auto offset = std::make_shared<qsizetype>(0);
        const auto writeNext = [this, socket, offset] {
            constexpr qsizetype kPiece = 64 * 1024;
            if (socket->bytesToWrite() > 0) {
                return;
            }
            if (*offset >= m_body.size()) {
                if (m_mode == Mode::undeclaredBody) {
                    socket->disconnectFromHost();
                }
                return;
            }
            const QByteArray piece = m_body.mid(*offset, kPiece);
            *offset += piece.size();
            m_written += piece.size();
            socket->write(piece);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, writeNext);
        writeNext();
    }

    Mode m_mode;
    QByteArray m_body;
    QTcpServer m_server;
    std::map<QTcpSocket *, QByteArray> m_pending;
    int m_requests = 0;
    qint64 m_written = 0;
};
