#pragma once

#include "connections_backend.h"

class ClashManager;
class ClashService;

// The connections screen over the core manager and the core channel.
class LiveConnectionsBackend final : public ConnectionsBackend
{
    Q_OBJECT

public:
    LiveConnectionsBackend(ClashService &clashService, ClashManager &clashManager, QObject *parent = nullptr);

    [[nodiscard]] bool isRunning() const override;
    QCoro::Task<QString> getConnections() override;
    QCoro::Task<bool> closeConnection(QString id) override;
    QCoro::Task<bool> closeConnections() override;

private:
    ClashManager &m_clashManager;
};
