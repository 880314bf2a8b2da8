#pragma once

#include "app/models/json.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QObject>
#include <QString>

// What the connections screen asks of the core: whether it runs, its connections, closing
// them, and every message the core channel receives (the pushed connection events among
// them). The program wires the core manager and the core channel (LiveConnectionsBackend);
// tests script the answers and push the events themselves.
class ConnectionsBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool isRunning() const = 0;
    // JSON text of the core's reply; "{}" when the core does not answer.
    virtual QCoro::Task<QString> getConnections() = 0;
    virtual QCoro::Task<bool> closeConnection(QString id) = 0;
    virtual QCoro::Task<bool> closeConnections() = 0;

Q_SIGNALS:
    void messageReceived(const Json &message);
};
