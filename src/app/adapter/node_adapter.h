#pragma once

#include "app/models/node_model.h"
#include "app/models/proxy.h"

#include <optional>
#include <stdexcept>

class AppLogger;

// A node kind the core configuration cannot express.
class UnsupportedNodeType : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The core's proxy kinds a node can become.
enum class NodeKind { shadowsocks, vmess, trojan, vless };

// Turns account nodes into core proxy entries: node -> per-kind map in the core's key
// names -> typed Proxy record. Holds no state besides the logger.
class NodeAdapter
{
public:
    explicit NodeAdapter(AppLogger &logger);
    static NodeAdapter &getInstance();

    // Throws UnsupportedNodeType ("不支持的节点类型: {type}").
    [[nodiscard]] Json convertNodeToProxyConfig(const NodeModel &node) const;

    // Never throws: a node that cannot be converted is logged and gives nothing.
    [[nodiscard]] std::optional<Proxy> convertNodeToProxy(const NodeModel &node) const;
    // Accepts the looser key names some node sources use ("server", "password", ...).
    [[nodiscard]] std::optional<Proxy> convertNodeToProxy(const Json &object) const;

    // Where conversion problems are reported; the document builder reports its own there too.
    [[nodiscard]] AppLogger &logger() const { return m_logger; }

    // The record taken from the intermediate map.
    [[nodiscard]] static Proxy proxyFromConfig(const Json &config, const QString &id);
    // The same record as proxyFromConfig(convertNodeToProxyConfig(node)), without building the
    // intermediate map: a document of thousands of nodes is built on every start and switch.
    [[nodiscard]] static Proxy proxyFromNode(const NodeModel &node);
    // Throws UnsupportedNodeType.
    [[nodiscard]] static NodeKind kindOf(const NodeModel &node);

private:
    [[nodiscard]] static NodeModel nodeFromLooseJson(const Json &object);

    AppLogger &m_logger;
};
