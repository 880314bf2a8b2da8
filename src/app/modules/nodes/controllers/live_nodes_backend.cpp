/*
 * Forwards each request of the nodes screen to one of two services: the node list comes from the
 * account client, while the running state, the error text, the proxy switch and the latency test
 * come from the core manager.
 */
#include "live_nodes_backend.h"

#include "app/core/clash_manager.h"
#include "app/services/api_service.h"

LiveNodesBackend::LiveNodesBackend(ApiService &api, ClashManager &clashManager)
    : m_api(api)
    , m_clashManager(clashManager)
{
}

QCoro::Task<std::vector<NodeModel>> LiveNodesBackend::fetchNodes() { return m_api.fetchNodes(); }

bool LiveNodesBackend::isCoreRunning() const { return m_clashManager.isRunning(); }

QString LiveNodesBackend::errorMessage() const { return m_clashManager.errorMessage(); }

QCoro::Task<bool> LiveNodesBackend::switchProxy(QString groupName, QString proxyName)
{
    return m_clashManager.switchProxy(std::move(groupName), std::move(proxyName));
}

QCoro::Task<int> LiveNodesBackend::testNodeLatency(QString nodeName)
{
    return m_clashManager.testNodeLatency(std::move(nodeName));
}
