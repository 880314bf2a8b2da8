/*
 * Copies bytes between two connected sockets and counts them per direction. The constructor only
 * adopts the sockets; data moves once start() has connected the signals and passed on what arrived
 * earlier. Later reads go through forward(), and the end of a side, orderly or by error, through
 * onSideClosed(). Both that path and close() finish in finishIfDone(), which emits closed() when
 * neither socket is connected any more.
 */
#include "relay.h"

#include <QTcpSocket>
#include <QUuid>

Relay::Relay(QTcpSocket *inbound, QTcpSocket *outbound, ConnectionMeta meta, QStringList chain, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_inbound(inbound)
    , m_outbound(outbound)
    , m_meta(std::move(meta))
    , m_chain(std::move(chain))
    , m_start(QDateTime::currentDateTime())
{
    m_inbound->setParent(this);
    m_outbound->setParent(this);
}

void Relay::start(const QByteArray &pendingUpload)
{
    connect(m_inbound, &QTcpSocket::readyRead, this, [this] { forward(m_inbound, m_outbound, true); });
    connect(m_outbound, &QTcpSocket::readyRead, this, [this] { forward(m_outbound, m_inbound, false); });
    for (QTcpSocket *side : { m_inbound, m_outbound }) {
        connect(side, &QTcpSocket::disconnected, this, [this, side] { onSideClosed(side); });
        connect(side, &QTcpSocket::errorOccurred, this, [this, side] { onSideClosed(side); });
    }
    if (!pendingUpload.isEmpty()) {
        // These bytes are older than anything still waiting in the inbound socket, so they must be
        // written before the first forward() below.
        m_outbound->write(pendingUpload);
        m_upload += pendingUpload.size();
        Q_EMIT transferred(pendingUpload.size(), 0);
    }
    // Data that arrived before the signals were connected would otherwise wait for the next
    // readyRead, which may not come.
    forward(m_inbound, m_outbound, true);
    forward(m_outbound, m_inbound, false);
}

void Relay::forward(QTcpSocket *from, QTcpSocket *to, bool isUpload)
{
    const QByteArray bytes = from->readAll();
    // Bytes read for a side that is no longer connected are dropped and not counted.
    if (bytes.isEmpty() || to->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    to->write(bytes);
    if (isUpload) {
        m_upload += bytes.size();
        Q_EMIT transferred(bytes.size(), 0);
    } else {
        m_download += bytes.size();
        Q_EMIT transferred(0, bytes.size());
    }
}

void Relay::onSideClosed(QTcpSocket *side)
{
    QTcpSocket *other = side == m_inbound ? m_outbound : m_inbound;
    // What the closing side still delivered goes out before the other side is closed.
    forward(side, other, side == m_inbound);
    if (other->state() != QAbstractSocket::UnconnectedState) {
        other->disconnectFromHost();
    }
    // errorOccurred can arrive while the side is not yet unconnected; abort() forces that state,
    // which finishIfDone() waits for.
    if (side->state() != QAbstractSocket::UnconnectedState) {
        side->abort();
    }
    finishIfDone();
}

void Relay::finishIfDone()
{
    // Aborting a socket can emit disconnected and come back here before the outer call has ended,
    // hence the m_closed flag. If one side is still writing, its own disconnected signal brings
    // control here again later.
    if (m_closed || m_inbound->state() != QAbstractSocket::UnconnectedState
        || m_outbound->state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    m_closed = true;
    Q_EMIT closed(this);
    // Deferred because callers such as close() still use members after this returns.
    deleteLater();
}

void Relay::close()
{
    m_inbound->abort();
    m_outbound->abort();
    finishIfDone();
}

Json Relay::toJson() const
{
    Json chains = Json::array();
    for (const QString &link : m_chain) {
        chains.push_back(link.toStdString());
    }
    Json metadata = Json::object();
    metadata["network"] = "tcp";
    metadata["type"] = m_meta.type.toStdString();
    metadata["sourceIP"] = m_meta.source.toString().toStdString();
    metadata["sourcePort"] = QString::number(m_meta.sourcePort).toStdString();
    metadata["destinationIP"] = m_meta.destination.toString().toStdString();
    metadata["destinationPort"] = QString::number(m_meta.destinationPort).toStdString();
    metadata["host"] = m_meta.host.toStdString();
    metadata["processPath"] = "";

    Json connection = Json::object();
    connection["id"] = m_id.toStdString();
    connection["metadata"] = metadata;
    connection["upload"] = m_upload;
    connection["download"] = m_download;
    // A local time prints without its offset in ISO form; converting it to a fixed offset first
    // adds one, such as +02:00.
    connection["start"] = m_start.toOffsetFromUtc(m_start.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
    connection["chains"] = chains;
    connection["rule"] = "Match";
    connection["rulePayload"] = "";
    return connection;
}
