#pragma once

#include "app/base/log_sink.h"
#include "app/models/app_config_model.h"
#include "app/models/clash_config.h"
#include "app/models/core_defaults.h"
#include "app/models/node_model.h"
#include "app/models/proxy.h"

#include <optional>
#include <stdexcept>
#include <vector>

// A node kind the core configuration cannot express.
class UnsupportedNodeType : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The core's proxy kinds a node can become.
enum class NodeKind { shadowsocks, vmess, trojan, vless };

// Turns account nodes into core proxy entries: node -> per-kind map in the core's key
// names -> typed Proxy record, and the node list into the core configuration document. Holds
// no state besides the logger.
class NodeAdapter
{
public:
    explicit NodeAdapter(LogSink &logger);
    static NodeAdapter &getInstance();

    // Throws UnsupportedNodeType ("不支持的节点类型: {type}").
    [[nodiscard]] Json convertNodeToProxyConfig(const NodeModel &node) const;

    // Never throws: a node that cannot be converted is logged and gives nothing.
    [[nodiscard]] std::optional<Proxy> convertNodeToProxy(const NodeModel &node) const;
    // Accepts the looser key names some node sources use ("server", "password", ...).
    [[nodiscard]] std::optional<Proxy> convertNodeToProxy(const Json &object) const;

    // Builds the core configuration document from the node list, the stored configuration (its
    // "tun" map already prepared by the caller), the selected node's id as decimal text and the
    // deployment's core defaults. Never fails on a bad node: it is skipped, and so is a node whose
    // name the core would refuse (taken by an earlier node, a built-in or a group), with a
    // warning. Throws JsonShapeError when the configuration's "dns" or "tun" map holds a value of
    // the wrong kind.
    [[nodiscard]] ClashConfig convertToClashConfig(const std::vector<NodeModel> &nodes, const AppConfigModel &config,
        const std::optional<QString> &selectedId, const CoreDefaults &defaults) const;

    // The record taken from the intermediate map.
    [[nodiscard]] static Proxy proxyFromConfig(const Json &config, const QString &id);
    // The same record as proxyFromConfig(convertNodeToProxyConfig(node)), without building the
    // intermediate map: a document of thousands of nodes is built on every start and switch.
    [[nodiscard]] static Proxy proxyFromNode(const NodeModel &node);
    // Throws UnsupportedNodeType.
    [[nodiscard]] static NodeKind kindOf(const NodeModel &node);

private:
    [[nodiscard]] static NodeModel nodeFromLooseJson(const Json &object);

    LogSink &m_logger;
};
