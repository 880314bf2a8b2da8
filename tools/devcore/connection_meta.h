#pragma once

#include <QHostAddress>
#include <QString>

// What the core reports about one relayed connection besides its counters.
struct ConnectionMeta {
    // "HTTP", "HTTP Connect" or "Socks5".
    QString type;
    // The destination as the client named it.
    QString host;
    QHostAddress destination;
    quint16 destinationPort = 0;
    QHostAddress source;
    quint16 sourcePort = 0;
};
