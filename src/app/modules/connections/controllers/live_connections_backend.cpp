/*
 * Feeds the connections controller from the core: messages of the core channel are re-emitted as
 * the back end's own signal, while the running flag, the list request and the close requests go
 * straight to the manager, whose tasks are returned as they are.
 */
#include "live_connections_backend.h"

#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"

LiveConnectionsBackend::LiveConnectionsBackend(ClashService &clashService, ClashManager &clashManager, QObject *parent)
    : ConnectionsBackend(parent)
    , m_clashManager(clashManager)
{
    connect(&clashService, &ClashService::messageReceived, this, &ConnectionsBackend::messageReceived);
}

bool LiveConnectionsBackend::isRunning() const { return m_clashManager.isRunning(); }

QCoro::Task<QString> LiveConnectionsBackend::getConnections() { return m_clashManager.getConnections(); }

QCoro::Task<bool> LiveConnectionsBackend::closeConnection(QString id)
{
    return m_clashManager.closeConnection(std::move(id));
}

QCoro::Task<bool> LiveConnectionsBackend::closeConnections() { return m_clashManager.closeConnections(); }
