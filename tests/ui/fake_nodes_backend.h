#pragma once

// The nodes screen's back end, scripted: the controller and view tests and the screenshots
// build the real NodesController over it.

#include "app/base/completion.h"
#include "app/modules/nodes/controllers/nodes_backend.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class FakeNodesBackend final : public NodesBackend
{
public:
    std::vector<NodeModel> nodes;
    bool fetchFails = false;
    // While set, fetches wait until the test completes it.
    std::optional<Completion<bool>> fetchGate;
    int fetches = 0;

    bool coreRunning = false;
    QString lastError = QStringLiteral("代理组不存在");
    bool switchAnswer = true;
    std::vector<std::pair<QString, QString>> switches;

    // Latency per node name; a name without an entry answers -1.
    QHash<QString, int> latencies;
    QStringList tested;

    QCoro::Task<std::vector<NodeModel>> fetchNodes() override
    {
        ++fetches;
        if (fetchGate) {
            Completion<bool> gate = *fetchGate;
            (void)co_await gate;
        }
        if (fetchFails) {
            throw std::runtime_error("网络连接失败");
        }
        co_return std::vector<NodeModel>(nodes);
    }
    [[nodiscard]] bool isCoreRunning() const override { return coreRunning; }
    [[nodiscard]] QString errorMessage() const override { return lastError; }
    QCoro::Task<bool> switchProxy(QString groupName, QString proxyName) override
    {
        switches.emplace_back(groupName, proxyName);
        co_return switchAnswer;
    }
    QCoro::Task<int> testNodeLatency(QString nodeName) override
    {
        tested.append(nodeName);
        co_return latencies.value(nodeName, -1);
    }
};

inline NodeModel makeNode(std::optional<int> id, std::optional<QString> name, std::optional<QString> type = {})
{
    NodeModel node;
    node.id = id;
    node.name = std::move(name);
    node.type = std::move(type);
    return node;
}
