#pragma once

#include "app/models/node_model.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QString>

#include <vector>

// What the nodes screen asks outside itself: the account's node list and the core manager's
// state, proxy switch and latency test. The program wires the account client and the core
// manager (LiveNodesBackend); controller tests script each answer.
class NodesBackend
{
public:
    virtual ~NodesBackend() = default;

    // The account's nodes, also stored as the configuration's node list; throws on failure.
    virtual QCoro::Task<std::vector<NodeModel>> fetchNodes() = 0;

    [[nodiscard]] virtual bool isCoreRunning() const = 0;
    // The core manager's last error, for the log after a failed switch.
    [[nodiscard]] virtual QString errorMessage() const = 0;
    virtual QCoro::Task<bool> switchProxy(QString groupName, QString proxyName) = 0;
    // Milliseconds, or -1 when the test failed.
    virtual QCoro::Task<int> testNodeLatency(QString nodeName) = 0;
};
