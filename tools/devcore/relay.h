#pragma once

#include "connection_meta.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <nlohmann/json.hpp>

class QTcpSocket;
using Json = nlohmann::ordered_json;

// One open proxy connection: bytes from the client go to the destination (upload), bytes
// from the destination go back (download), both counted. When either side ends, the other is
// closed after what it still has to write, and the relay reports itself closed once.
class Relay : public QObject
{
    Q_OBJECT
public:
    Relay(QTcpSocket *inbound, QTcpSocket *outbound, ConnectionMeta meta, QStringList chain, QObject *parent = nullptr);

    void start(const QByteArray &pendingUpload);
    void close();

    [[nodiscard]] QString id() const { return m_id; }
    [[nodiscard]] qint64 upload() const { return m_upload; }
    [[nodiscard]] qint64 download() const { return m_download; }
    // The connection object of getConnections and of "request" events.
    [[nodiscard]] Json toJson() const;

Q_SIGNALS:
    void transferred(qint64 uploaded, qint64 downloaded);
    void closed(Relay *relay);

private:
    void forward(QTcpSocket *from, QTcpSocket *to, bool isUpload);
    void onSideClosed(QTcpSocket *side);
    void finishIfDone();

    QString m_id;
    QTcpSocket *m_inbound;
    QTcpSocket *m_outbound;
    ConnectionMeta m_meta;
    QStringList m_chain;
    QDateTime m_start;
    qint64 m_upload = 0;
    qint64 m_download = 0;
    bool m_closed = false;
};
