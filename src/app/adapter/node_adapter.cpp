#include "node_adapter.h"

#include "app/base/single_instance.h"

#include <QSet>

#include <string_view>

namespace
{
// The fallback replaces a missing value only: a name that is present but empty stays empty.
std::string text(const std::optional<QString> &value, const char *fallback)
{
    return value ? json::str(*value) : std::string(fallback);
}

// Unlike text(), an empty string counts as missing here too, so an empty flow still gets its
// default.
std::string nonEmptyText(const std::optional<QString> &value, const char *fallback)
{
    return value && !value->isEmpty() ? json::str(*value) : std::string(fallback);
}

// The fields every kind starts with.
Json commonConfig(const NodeModel &node, const char *type)
{
    return Json { { "name", text(node.name, "未命名节点") }, { "type", type }, { "server", text(node.host, "") },
        { "port", node.port.value_or(0) } };
}

// Exactly 1 allows UDP; a missing value or any other number does not.
bool udpAllowed(const NodeModel &node) { return node.udp.value_or(0) == 1; }

Json shadowsocksConfig(const NodeModel &node)
{
    Json config = commonConfig(node, "ss");
    config["cipher"] = text(node.method, "aes-256-gcm");
    config["password"] = text(node.passwd, "");
    config["udp"] = udpAllowed(node);
    return config;
}

Json vmessConfig(const NodeModel &node)
{
    Json config = commonConfig(node, "vmess");
    config["uuid"] = text(node.uuid, "");
    config["alterId"] = node.v2AlterId.value_or(0);
    config["cipher"] = text(node.method, "auto");
    config["udp"] = udpAllowed(node);
    // The comparison is case-sensitive: "tls" gives true, while "TLS", an empty text or a missing
    // value gives false.
    config["tls"] = node.v2Tls == QStringLiteral("tls");
    config["network"] = text(node.v2Net, "tcp");
    // Only the "ws" network gets this block. The Host header depends on v2Host being present, not
    // on its being non-empty; without it no headers key is written.
    if (node.v2Net == QStringLiteral("ws")) {
        Json wsOpts { { "path", text(node.v2Path, "/") } };
        if (node.v2Host) {
            wsOpts["headers"] = Json { { "Host", json::str(*node.v2Host) } };
        }
        config["ws-opts"] = wsOpts;
    }
    return config;
}

Json trojanConfig(const NodeModel &node)
{
    Json config = commonConfig(node, "trojan");
    config["password"] = text(node.passwd, "");
    config["udp"] = udpAllowed(node);
    // The key is written even without a value, as JSON null. proxyFromConfig reads that null back
    // as an empty server name.
    config["sni"] = node.sni ? Json(json::str(*node.sni)) : Json();
    return config;
}

// UDP and TLS are fixed to on for this kind, whatever the node's own udp and v2Tls fields say.
Json vlessConfig(const NodeModel &node)
{
    Json config = commonConfig(node, "vless");
    config["uuid"] = text(node.uuid, "");
    config["udp"] = true;
    config["tls"] = true;
    config["network"] = text(node.v2Net, "tcp");
    // A node typed "v2ray" gets here only with this flag at 1, so it has the reality block. One
    // typed "vless" may lack the flag and then gets a config without it.
    if (node.vless.value_or(0) == 1) {
        // An empty but present public key wins over the second source.
        const auto publicKey = node.publicKey ? node.publicKey : node.vlessPulkey;
        config["reality-opts"] = Json { { "public-key", text(publicKey, "") }, { "short-id", text(node.shortId, "") } };
    }
    config["alpn"] = Json::array({ "h2" });
    config["servername"] = nonEmptyText(node.v2Sni, "");
    config["flow"] = nonEmptyText(node.flow, "xtls-rprx-vision");
    config["client-fingerprint"] = nonEmptyText(node.fingerprint, "chrome");
    config["smux"] = Json { { "enabled", false } };
    return config;
}

// A missing key and a null both give nullopt. A value that is not a string makes get throw, and
// proxyFromConfig passes that on to its caller.
std::optional<QString> optConfigText(const Json &config, const char *key)
{
    const auto it = config.find(key);
    if (it == config.end() || it->is_null()) {
        return std::nullopt;
    }
    return json::qstr(it->get<std::string>());
}

QString configText(const Json &config, const char *key, const char *fallback)
{
    return optConfigText(config, key).value_or(QString::fromUtf8(fallback));
}

// Null counts as missing, which Json::value() would not allow: it uses its default for an absent
// key only and throws on null.
bool configBool(const Json &config, const char *key, bool fallback)
{
    const auto it = config.find(key);
    return it == config.end() || it->is_null() ? fallback : it->get<bool>();
}

// Renders a field for a log message whatever its type: a string without quotes, the number 5 as
// "5", and both a missing key and a null as "null".
QString jsonValueText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return QStringLiteral("null");
    }
    return it->is_string() ? json::qstr(it->get<std::string>()) : json::qstr(it->dump());
}

const Json *firstPresent(const Json &object, const char *key, const char *fallbackKey)
{
    for (const char *name : { key, fallbackKey }) {
        const auto it = object.find(name);
        if (it != object.end() && !it->is_null()) {
            return &*it;
        }
    }
    return nullptr;
}

// A node name in the set of names taken. Qt's own string hash took a quarter of building a
// 10,000-node document on our machines; the standard library's hash of the same UTF-16 text
// costs a fraction of it. QSet keeps its entries in blocks, so a name costs no allocation.
struct TakenName {
    QString text;
    bool operator==(const TakenName &) const = default;
};

std::size_t qHash(const TakenName &name, std::size_t seed) noexcept
{
    const std::u16string_view text(
        reinterpret_cast<const char16_t *>(name.text.constData()), static_cast<std::size_t>(name.text.size()));
    return std::hash<std::u16string_view> {}(text) ^ seed;
}
} // namespace

NodeAdapter::NodeAdapter(LogSink &logger)
    : m_logger(logger)
{
}

NodeAdapter &NodeAdapter::getInstance() { return SingleInstance<NodeAdapter>::get(); }

// Case is ignored, so "Trojan" is accepted. "v2ray" covers two kinds, and the vless flag picks
// between them: 1 gives vless, anything else vmess. A missing type becomes an empty string,
// matches nothing and throws. The short output name "ss" is not an input name.
NodeKind NodeAdapter::kindOf(const NodeModel &node)
{
    const QString type = node.type.value_or(QString()).toLower();
    if (type == QLatin1String("v2ray")) {
        return node.vless.value_or(0) == 1 ? NodeKind::vless : NodeKind::vmess;
    }
    if (type == QLatin1String("shadowsocks")) {
        return NodeKind::shadowsocks;
    }
    if (type == QLatin1String("vmess")) {
        return NodeKind::vmess;
    }
    if (type == QLatin1String("trojan")) {
        return NodeKind::trojan;
    }
    if (type == QLatin1String("vless")) {
        return NodeKind::vless;
    }
    throw UnsupportedNodeType(
        QStringLiteral("不支持的节点类型: %1").arg(node.type.value_or(QStringLiteral("null"))).toStdString());
}

Json NodeAdapter::convertNodeToProxyConfig(const NodeModel &node) const
{
    switch (kindOf(node)) {
    case NodeKind::shadowsocks:
        return shadowsocksConfig(node);
    case NodeKind::vmess:
        return vmessConfig(node);
    case NodeKind::trojan:
        return trojanConfig(node);
    case NodeKind::vless:
        return vlessConfig(node);
    }
    // Not reached with the four kinds kindOf returns; a kind added to the enum without a case
    // above would end here with a null config.
    return {};
}

// Must keep the same defaults and choices as the JSON builders above, since a Proxy can come from
// either this method or a config. The udp setting and the WebSocket path and Host are not carried
// over. kindOf runs before any field is filled, so an unsupported type throws right away.
Proxy NodeAdapter::proxyFromNode(const NodeModel &node)
{
    const auto orText
        = [](const std::optional<QString> &value, const QString &fallback) { return value ? *value : fallback; };
    const auto nonEmptyOr = [](const std::optional<QString> &value, const QString &fallback) {
        return value && !value->isEmpty() ? *value : fallback;
    };
    const NodeKind kind = kindOf(node);
    Proxy proxy;
    proxy.name = orText(node.name, QStringLiteral("未命名节点"));
    proxy.server = orText(node.host, QString());
    proxy.port = node.port.value_or(0);
    proxy.id = node.idText();
    switch (kind) {
    case NodeKind::shadowsocks:
        proxy.type = QStringLiteral("ss");
        proxy.cipher = orText(node.method, QStringLiteral("aes-256-gcm"));
        proxy.password = orText(node.passwd, QString());
        break;
    case NodeKind::vmess:
        proxy.type = QStringLiteral("vmess");
        proxy.uuid = orText(node.uuid, QString());
        proxy.alterId = node.v2AlterId.value_or(0);
        proxy.cipher = orText(node.method, QStringLiteral("auto"));
        proxy.tls = node.v2Tls == QStringLiteral("tls");
        proxy.network = orText(node.v2Net, QStringLiteral("tcp"));
        break;
    case NodeKind::trojan:
        proxy.type = QStringLiteral("trojan");
        proxy.password = orText(node.passwd, QString());
        // The trojan config has no "tls" key; proxyFromConfig assumes true when it is absent,
        // which agrees with this.
        proxy.tls = true;
        proxy.serverName = orText(node.sni, QString());
        break;
    case NodeKind::vless:
        proxy.type = QStringLiteral("vless");
        proxy.uuid = orText(node.uuid, QString());
        proxy.tls = true;
        proxy.network = orText(node.v2Net, QStringLiteral("tcp"));
        proxy.serverName = nonEmptyOr(node.v2Sni, QString());
        proxy.flow = nonEmptyOr(node.flow, QStringLiteral("xtls-rprx-vision"));
        // Same condition and same key precedence as the reality block in vlessConfig. Without the
        // flag both fields keep the values a new Proxy starts with.
        if (node.vless.value_or(0) == 1) {
            proxy.publicKey = orText(node.publicKey ? node.publicKey : node.vlessPulkey, QString());
            proxy.shortId = orText(node.shortId, QString());
        }
        proxy.clientFingerprint = nonEmptyOr(node.fingerprint, QStringLiteral("chrome"));
        proxy.alpn = QStringList { QStringLiteral("h2") };
        break;
    }
    return proxy;
}

// The id comes from the caller because the configs built here contain none. Type names are the
// output ones, compared case-sensitively; with an unknown type just the common fields are filled
// and nothing is thrown for it.
Proxy NodeAdapter::proxyFromConfig(const Json &config, const QString &id)
{
    Proxy proxy;
    proxy.name = configText(config, "name", "");
    proxy.type = configText(config, "type", "");
    proxy.server = configText(config, "server", "");
    proxy.port = config.value("port", 0);
    proxy.id = id;
    if (proxy.type == QLatin1String("ss")) {
        proxy.cipher = optConfigText(config, "cipher");
        proxy.password = optConfigText(config, "password");
    } else if (proxy.type == QLatin1String("vmess")) {
        proxy.uuid = optConfigText(config, "uuid");
        proxy.alterId = config.value("alterId", 0);
        proxy.cipher = configText(config, "cipher", "auto");
        proxy.tls = configBool(config, "tls", false);
        proxy.network = configText(config, "network", "tcp");
    } else if (proxy.type == QLatin1String("trojan")) {
        proxy.password = optConfigText(config, "password");
        proxy.tls = configBool(config, "tls", true);
        proxy.serverName = configText(config, "sni", "");
    } else if (proxy.type == QLatin1String("vless")) {
        proxy.uuid = optConfigText(config, "uuid");
        proxy.tls = configBool(config, "tls", true);
        proxy.network = configText(config, "network", "tcp");
        proxy.serverName = configText(config, "servername", "");
        proxy.flow = optConfigText(config, "flow");
        // A null "reality-opts" does no harm: find on a value that is not an object returns its
        // end, so both fields become nullopt.
        if (const auto reality = config.find("reality-opts"); reality != config.end()) {
            proxy.publicKey = optConfigText(*reality, "public-key");
            proxy.shortId = optConfigText(*reality, "short-id");
        }
        proxy.clientFingerprint = optConfigText(config, "client-fingerprint");
        // An absent or null list leaves the field as it was, while an empty array sets an empty
        // list.
        if (const auto alpn = config.find("alpn"); alpn != config.end() && !alpn->is_null()) {
            QStringList list;
            for (const auto &item : *alpn) {
                list.append(json::qstr(item.get<std::string>()));
            }
            proxy.alpn = list;
        }
    }
    return proxy;
}

std::optional<Proxy> NodeAdapter::convertNodeToProxy(const NodeModel &node) const
{
    try {
        return proxyFromNode(node);
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("转换节点为代理配置时出错: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }
}

// Maps alternative key names onto those NodeModel::fromJson reads. The first name of a pair wins:
// with "server" as "a" and "host" as "b", the result has host "a". Keys not listed here are
// dropped, and so are nulls.
NodeModel NodeAdapter::nodeFromLooseJson(const Json &object)
{
    Json canonical = Json::object();
    const auto copy = [&](const char *key, const char *fallbackKey, const char *target) {
        if (const Json *value = firstPresent(object, key, fallbackKey)) {
            canonical[target] = *value;
        }
    };
    copy("server", "host", "host");
    copy("passwd", "password", "passwd");
    copy("method", "cipher", "method");
    copy("v2_alter_id", "alter_id", "v2_alter_id");
    copy("v2_net", "network", "v2_net");
    for (const char *key : { "id", "name", "type", "port", "sni", "uuid", "v2_type", "v2_host", "v2_path", "v2_tls",
             "v2_sni", "vless", "flow", "fingerprint", "public_key", "short_id", "server_name", "reality" }) {
        // With the same key as its own fallback, copy just takes the value over unless it is null.
        copy(key, key, key);
    }
    // The results are discarded: the calls matter only for how they react to a value they do not
    // accept, before fromJson reads the same keys.
    for (const char *key : { "id", "port", "v2_alter_id", "vless", "reality" }) {
        (void)json::optStrictInt(canonical, key);
    }
    return NodeModel::fromJson(canonical);
}

std::optional<Proxy> NodeAdapter::convertNodeToProxy(const Json &object) const
{
    // Has to come first, as the lookups below need an object.
    if (!object.is_object()) {
        m_logger.error(QStringLiteral("不支持的节点数据类型: %1").arg(QString::fromUtf8(object.type_name())));
        return std::nullopt;
    }
    const auto type = object.find("type");
    const auto name = object.find("name");
    // Stricter than the NodeModel overload, which replaces a missing name by a default. An empty
    // name still passes, since only absence and null are tested.
    if (type == object.end() || type->is_null() || name == object.end() || name->is_null()) {
        m_logger.error(QStringLiteral("节点数据缺少必要字段: type=%1, name=%2")
                           .arg(jsonValueText(object, "type"), jsonValueText(object, "name")));
        return std::nullopt;
    }
    NodeModel node;
    try {
        node = nodeFromLooseJson(object);
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("转换节点数据时出错: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }
    // Stays outside the try block because the other overload does its own catching and logging, so
    // a failed conversion is logged once.
    return convertNodeToProxy(node);
}

ClashConfig NodeAdapter::convertToClashConfig(const std::vector<NodeModel> &nodes, const AppConfigModel &config,
    const std::optional<QString> &selectedId, const CoreDefaults &defaults) const
{
    ClashConfig document(defaults);
    ProxyGroup group;
    // The core refuses a whole document in which a proxy shares its name with another proxy, a
    // built-in or a group, so such a node is left out instead. The first node of a name stays:
    // it is also the one a selection by name finds.
    QStringList reserved = ClashConfig::kBuiltInProxyNames;
    reserved.append(group.name);
    QSet<TakenName> taken;
    taken.reserve(static_cast<qsizetype>(nodes.size()));

    QStringList names;
    names.reserve(static_cast<qsizetype>(nodes.size()));
    std::optional<QString> selectedName;
    document.proxies.get_ref<Json::array_t &>().reserve(nodes.size());
    for (const auto &node : nodes) {
        try {
            const auto proxy = convertNodeToProxy(node);
            if (!proxy) {
                continue;
            }
            if (reserved.contains(proxy->name)) {
                m_logger.warning(
                    QStringLiteral("节点名称与内置代理或代理组冲突，已跳过: %1, id=%2").arg(proxy->name, proxy->id));
                continue;
            }
            const bool selected = selectedId && proxy->id == *selectedId;
            const qsizetype takenBefore = taken.size();
            taken.insert(TakenName { proxy->name });
            if (taken.size() == takenBefore) {
                m_logger.warning(QStringLiteral("节点名称重复，已跳过: %1, id=%2").arg(proxy->name, proxy->id));
                // Selecting it by name selects the entry that stayed.
                if (selected) {
                    selectedName = proxy->name;
                }
                continue;
            }
            document.proxies.push_back(proxy->toJson(defaults));
            names.append(proxy->name);
            if (selected) {
                selectedName = proxy->name;
            }
        } catch (const std::exception &) {
            // The adapter has already said why; one bad node must not cost the others.
            continue;
        }
    }
    if (!selectedName && !names.isEmpty()) {
        selectedName = names.front();
    }

    group.proxies = ClashConfig::groupMembers(names, selectedName);
    document.proxyGroups = { std::move(group) };

    document.logLevel = config.logLevel.value_or(document.logLevel);
    document.ipv6 = config.ipv6.value_or(document.ipv6);
    document.allowLan = config.allowLan.value_or(document.allowLan);
    document.bindAddress = config.bindAddress.value_or(document.bindAddress);
    document.mode = config.mode ? config.mode->toLower() : document.mode;
    document.mixedPort = config.mixedPort.value_or(document.mixedPort);
    document.externalController = config.externalController.value_or(document.externalController);
    document.dns = DNS::fromConfig(config, defaults);
    document.tun = Tun::fromMap(config.tun);
    return document;
}
