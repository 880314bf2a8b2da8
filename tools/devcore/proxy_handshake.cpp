/*
 * Drives one client socket from its first byte to an open outbound connection, as a state machine
 * fed by readyRead. Input collects in m_buffer; a stage handler that finds its message incomplete
 * leaves the buffer alone, so the next read tries that message again. HTTP and SOCKS5 meet in
 * connectTo(), by which time m_forward and any success reply are prepared. onConnected() hands the
 * sockets over and fail() answers and closes; each stops the deadline and cuts the signal
 * connections first, so neither can run after the other.
 */
#include "proxy_handshake.h"

#include "loopback.h"

#include <QTcpSocket>
#include <QUrl>
#include <QtEndian>

namespace
{
constexpr qsizetype kMaxHeaderSize = 64 * 1024;
constexpr int kHandshakeTimeoutMs = 10000;
constexpr char kSocksVersion = 0x05;

// The explicit lengths matter: read as a plain C string, the second part would stop at its leading
// zero byte. socksReply(0x02) yields ten bytes, 05 02 00 01 and six zeros.
QByteArray socksReply(char status)
{
    // Status, then an IPv4 bound address 0.0.0.0:0: clients do not use it for CONNECT.
    return QByteArray::fromRawData("\x05", 1) + QByteArray(1, status)
        + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

QByteArray httpStatus(const char *status)
{
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// "host:port", "[v6]:port" or "host" with a default port.
bool splitHostPort(const QString &text, quint16 defaultPort, QString &host, quint16 &port)
{
    // A colon separates the port only when it follows the closing bracket: "[::1]:8080" has its
    // last colon at 5 and the bracket at 4, so the port is 8080; in "[::1]" the last colon is at 2
    // and the default port applies.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const qsizetype bracket = text.lastIndexOf(QLatin1Char(']'));
    if (colon < 0 || colon < bracket) {
        host = text;
        port = defaultPort;
        return !host.isEmpty();
    }
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    host = text.left(colon);
    // The cast wraps for large values (70000 becomes 4464), so host and port are meaningful only
    // when the check below returns true.
    port = static_cast<quint16>(value);
    return ok && value > 0 && value <= 65535 && !host.isEmpty();
}
} // namespace

ProxyHandshake::ProxyHandshake(QTcpSocket *inbound, QObject *parent)
    : QObject(parent)
    , m_inbound(inbound)
{
    m_inbound->setParent(this);
    m_meta.source = inbound->peerAddress();
    m_meta.sourcePort = inbound->peerPort();
    connect(m_inbound, &QTcpSocket::readyRead, this, &ProxyHandshake::onReadyRead);
    connect(m_inbound, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { fail({}); });
    // One 10-second budget covers both reading the request and reaching the destination; when it
    // runs out the client gets no reply, just a close.
    m_deadline.start(kHandshakeTimeoutMs);
    // Bytes that came in before the connect() above raise no readyRead of their own any more, so
    // they are picked up here.
    if (m_inbound->bytesAvailable() > 0) {
        onReadyRead();
    }
}

void ProxyHandshake::onReadyRead()
{
    m_buffer.append(m_inbound->readAll());
    // The first byte alone picks the protocol; m_socks also decides which form later refusals
    // take.
    if (m_stage == Stage::sniff && !m_buffer.isEmpty()) {
        m_socks = m_buffer.at(0) == kSocksVersion;
        m_stage = m_socks ? Stage::socksGreeting : Stage::http;
    }
    switch (m_stage) {
    case Stage::http:
        handleHttp();
        break;
    case Stage::socksGreeting:
        handleSocksGreeting();
        break;
    case Stage::socksRequest:
        handleSocksRequest();
        break;
    case Stage::sniff:
    case Stage::connecting:
        // Early bytes for the destination; they go out once it is reached.
        m_forward.append(std::exchange(m_buffer, {}));
        break;
    }
}

void ProxyHandshake::handleHttp()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeaderSize) {
            fail(httpStatus("431 Request Header Fields Too Large"));
        }
        return;
    }
    const QByteArray header = m_buffer.left(end + 4);
    const QByteArray rest = m_buffer.mid(end + 4);
    m_buffer.clear();

    const qsizetype lineEnd = header.indexOf("\r\n");
    const QList<QByteArray> requestLine = header.left(lineEnd).split(' ');
    if (requestLine.size() != 3) {
        fail(httpStatus("400 Bad Request"));
        return;
    }
    const QByteArray &method = requestLine[0];
    QString host;
    quint16 port = 0;
    if (method == "CONNECT") {
        if (!splitHostPort(QString::fromLatin1(requestLine[1]), 443, host, port)) {
            fail(httpStatus("400 Bad Request"));
            return;
        }
        m_meta.type = QStringLiteral("HTTP Connect");
        m_successReply = "HTTP/1.1 200 Connection established\r\n\r\n";
        m_forward = rest;
    } else {
        const QUrl url(QString::fromLatin1(requestLine[1]));
        if (!url.isValid() || url.scheme() != QStringLiteral("http") || url.host().isEmpty()) {
            fail(httpStatus("400 Bad Request"));
            return;
        }
        host = url.host();
        port = static_cast<quint16>(url.port(80));
        m_meta.type = QStringLiteral("HTTP");
        // The origin server gets the path form and a connection that ends with the reply, so
        // one relay never carries requests for a second destination.
        QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        if (path.isEmpty()) {
            path = "/";
        }
        QByteArray rewritten = method + ' ' + path + ' ' + requestLine[2] + "\r\n";
        // Cuts off the request line with its CRLF and the closing four bytes. With a 30-byte
        // request line and one 15-byte field the header has 51 bytes, so the slice starts at 32
        // and is 51 - 30 - 6 = 15 long.
        const QList<QByteArray> lines = header.mid(lineEnd + 2, header.size() - lineEnd - 6).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (line.isEmpty() || name == "proxy-connection" || name == "connection" || name == "keep-alive") {
                continue;
            }
            rewritten += line + "\r\n";
        }
        rewritten += "Connection: close\r\n\r\n";
        m_forward = rewritten + rest;
    }
    connectTo(host, port);
}

void ProxyHandshake::handleSocksGreeting()
{
    if (m_buffer.size() < 2) {
        return;
    }
    // The greeting can arrive in pieces: 05 01 00 announces one method, so 2 + 1 = 3 bytes are
    // needed.
    const int methods = static_cast<unsigned char>(m_buffer.at(1));
    if (m_buffer.size() < 2 + methods) {
        return;
    }
    const QByteArray offered = m_buffer.mid(2, methods);
    m_buffer.remove(0, 2 + methods);
    if (!offered.contains('\x00')) {
        fail(QByteArray("\x05\xff", 2));
        return;
    }
    m_inbound->write(QByteArray("\x05\x00", 2));
    m_stage = Stage::socksRequest;
    // The client may have sent its request together with the greeting, and then no further
    // readyRead is certain to come.
    handleSocksRequest();
}

void ProxyHandshake::handleSocksRequest()
{
    if (m_buffer.size() < 5) {
        return;
    }
    if (m_buffer.at(0) != kSocksVersion) {
        fail({});
        return;
    }
    const char command = m_buffer.at(1);
    const char addressType = m_buffer.at(3);
    qsizetype addressLength = 0;
    qsizetype offset = 4;
    if (addressType == 0x01) {
        addressLength = 4;
    } else if (addressType == 0x04) {
        addressLength = 16;
    } else if (addressType == 0x03) {
        addressLength = static_cast<unsigned char>(m_buffer.at(4));
        offset = 5;
    } else {
        fail(socksReply(0x08));
        return;
    }
    // For the domain "localhost" offset is 5 and addressLength 9, so 5 + 9 + 2 = 16 bytes are
    // needed and the port sits at 14 and 15; 1F 90 there gives 31 * 256 + 144 = 8080.
    if (m_buffer.size() < offset + addressLength + 2) {
        return;
    }
    const QByteArray address = m_buffer.mid(offset, addressLength);
    const auto portHigh = static_cast<unsigned char>(m_buffer.at(offset + addressLength));
    const auto portLow = static_cast<unsigned char>(m_buffer.at(offset + addressLength + 1));
    const quint16 port = static_cast<quint16>((portHigh << 8) | portLow);
    m_forward = m_buffer.mid(offset + addressLength + 2);
    m_buffer.clear();
    if (command != 0x01) {
        fail(socksReply(0x07));
        return;
    }

    QString host;
    if (addressType == 0x01) {
        // QHostAddress takes the number in host byte order: 7F 00 00 01 becomes 0x7F000001,
        // printed as 127.0.0.1.
        host = QHostAddress(qFromBigEndian<quint32>(address.constData())).toString();
    } else if (addressType == 0x04) {
        host = QHostAddress(reinterpret_cast<const quint8 *>(address.constData())).toString();
    } else {
        host = QString::fromLatin1(address);
    }
    m_meta.type = QStringLiteral("Socks5");
    m_successReply = socksReply(0x00);
    connectTo(host, port);
}

void ProxyHandshake::connectTo(const QString &host, quint16 port)
{
    m_stage = Stage::connecting;
    m_meta.host = host;
    m_meta.destinationPort = port;
    // A host that yields no loopback address is refused before any outbound socket exists, and so
    // is port 0.
    const auto address = loopbackAddress(host);
    if (!address || port == 0) {
        fail(refusal());
        return;
    }
    m_meta.destination = *address;
    m_outbound = new QTcpSocket(this);
    connect(m_outbound, &QTcpSocket::connected, this, &ProxyHandshake::onConnected);
    connect(m_outbound, &QTcpSocket::errorOccurred, this, [this] { fail(connectFailure()); });
    m_outbound->connectToHost(*address, port);
}

void ProxyHandshake::onConnected()
{
    m_deadline.stop();
    // The sockets are about to change owner; a readyRead handler left connected here would take
    // bytes away from the new one.
    disconnect(m_inbound, nullptr, this, nullptr);
    disconnect(m_outbound, nullptr, this, nullptr);
    if (!m_successReply.isEmpty()) {
        m_inbound->write(m_successReply);
    }
    m_forward.append(std::exchange(m_buffer, {}));
    m_forward.append(m_inbound->readAll());
    // As children the sockets would be destroyed with the handshake. Without a parent they belong
    // to whoever receives established(); Relay's constructor adopts them.
    m_inbound->setParent(nullptr);
    m_outbound->setParent(nullptr);
    Q_EMIT established(m_inbound, m_outbound, m_meta, m_forward);
    deleteLater();
}

void ProxyHandshake::fail(const QByteArray &reply)
{
    m_deadline.stop();
    disconnect(m_inbound, nullptr, this, nullptr);
    if (m_outbound) {
        // Disconnected before abort(), so that dropping the attempt cannot lead back into fail().
        disconnect(m_outbound, nullptr, this, nullptr);
        m_outbound->abort();
    }
    if (!reply.isEmpty()) {
        m_inbound->write(reply);
    }
    m_inbound->disconnectFromHost();
    // The socket stays a child until it has written the answer and closed.
    if (m_inbound->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
    } else {
        connect(m_inbound, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }
}

QByteArray ProxyHandshake::refusal() const { return m_socks ? socksReply(0x02) : httpStatus("403 Forbidden"); }

QByteArray ProxyHandshake::connectFailure() const { return m_socks ? socksReply(0x05) : httpStatus("502 Bad Gateway"); }
