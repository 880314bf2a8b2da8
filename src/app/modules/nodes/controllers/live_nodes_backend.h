/*
 * Binds the back end interface to two services held by reference and adds no state of its own, so
 * both must outlive this object.
 */
#pragma once

#include "nodes_backend.h"

class ApiService;
class ClashManager;

// The nodes screen over the account client and the core manager.
class LiveNodesBackend final : public NodesBackend
{
public:
    LiveNodesBackend(ApiService &api, ClashManager &clashManager);

    QCoro::Task<std::vector<NodeModel>> fetchNodes() override;
    [[nodiscard]] bool isCoreRunning() const override;
    [[nodiscard]] QString errorMessage() const override;
    QCoro::Task<bool> switchProxy(QString groupName, QString proxyName) override;
    QCoro::Task<int> testNodeLatency(QString nodeName) override;

private:
    ApiService &m_api;
    ClashManager &m_clashManager;
};
