/*
 * Checks a configuration document and turns it into proxies and selectable groups, then answers
 * which proxy is in use. fromDocument() is the way in: it throws with a readable reason at the
 * first fault, so a caller gets a complete configuration or none. It always adds a GLOBAL group at
 * the end of the group list, and chain() relies on that position. After loading, select() changes
 * only the current choice of a group, which chain() and toProxiesJson() then report.
 */
#include "proxy_config.h"

#include <QSet>

#include <stdexcept>

namespace
{
// These stand before kBuiltInProxies because that list copies two of them during static
// initialisation, which runs from top to bottom within a file.
const QString kGlobal = QStringLiteral("GLOBAL");
const QString kDirect = QStringLiteral("DIRECT");
const QString kReject = QStringLiteral("REJECT");

[[noreturn]] void fail(const QString &reason) { throw std::runtime_error(reason.toStdString()); }

// A null value counts as missing: it throws for a required field and gives empty text for an
// optional one. A value of another type throws in both cases.
QString text(const Json &object, const char *key, bool required)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (required) {
            fail(QStringLiteral("缺少字段 \"%1\"").arg(QString::fromLatin1(key)));
        }
        return {};
    }
    if (!it->is_string()) {
        fail(QStringLiteral("字段 \"%1\" 应为文本").arg(QString::fromLatin1(key)));
    }
    return QString::fromStdString(it->get<std::string>());
}

// Names the core gives its own proxies; GLOBAL is its own group. A proxy or group may not take
// one of them, and a group may name the proxies among them as members.
const QStringList kBuiltInProxies
    = { kDirect, kReject, QStringLiteral("REJECT-DROP"), QStringLiteral("PASS"), QStringLiteral("COMPATIBLE") };

bool isBuiltIn(const QString &name) { return kBuiltInProxies.contains(name); }

// The real core refuses the whole document when a name is taken twice: proxies, groups and
// its own names share one name space.
void claimName(QSet<QString> &taken, const QString &name, const QString &what)
{
    if (isBuiltIn(name) || name == kGlobal) {
        fail(QStringLiteral("%1 %2 与内置名称重名").arg(what, name));
    }
    if (taken.contains(name)) {
        fail(QStringLiteral("%1 %2 重名").arg(what, name));
    }
    taken.insert(name);
}
} // namespace

ProxyConfig ProxyConfig::fromDocument(const Json &document)
{
    if (!document.is_object()) {
        fail(QStringLiteral("配置必须是 JSON 对象"));
    }
    ProxyConfig config;
    config.m_document = document;
    // A missing or null port keeps the member's default.
    if (const auto port = document.find("mixed-port"); port != document.end() && !port->is_null()) {
        if (!port->is_number_integer() || port->get<int>() < 0 || port->get<int>() > 65535) {
            fail(QStringLiteral("\"mixed-port\" 应为 0 到 65535 的整数"));
        }
        config.m_mixedPort = port->get<int>();
    }
    const QString mode = text(document, "mode", false);
    if (!mode.isEmpty()) {
        // Lower case, because chain() compares with "direct" and "global"; a document with
        // "Global" has to match too.
        config.m_mode = mode.toLower();
    }

    // A missing key reads as an empty list, but an explicit null is refused as not being a list.
    const Json proxies = document.value("proxies", Json::array());
    if (!proxies.is_array()) {
        fail(QStringLiteral("\"proxies\" 应为列表"));
    }
    QSet<QString> taken;
    for (const Json &entry : proxies) {
        if (!entry.is_object()) {
            fail(QStringLiteral("代理条目应为对象"));
        }
        // The port starts at 0 and is filled in below, once the name is known to be free and can
        // be used in the error text.
        Proxy proxy { text(entry, "name", true), text(entry, "type", true), text(entry, "server", true), 0 };
        claimName(taken, proxy.name, QStringLiteral("代理"));
        const auto port = entry.find("port");
        if (port == entry.end() || !port->is_number_integer()) {
            fail(QStringLiteral("代理 %1 缺少整数端口").arg(proxy.name));
        }
        proxy.port = port->get<int>();
        config.m_proxies.push_back(std::move(proxy));
    }

    const Json groups = document.value("proxy-groups", Json::array());
    if (!groups.is_array()) {
        fail(QStringLiteral("\"proxy-groups\" 应为列表"));
    }
    QStringList groupNames;
    for (const Json &entry : groups) {
        if (!entry.is_object()) {
            fail(QStringLiteral("代理组应为对象"));
        }
        Group group { text(entry, "name", true), text(entry, "type", true), {}, {} };
        claimName(taken, group.name, QStringLiteral("代理组"));
        const Json members = entry.value("proxies", Json::array());
        if (!members.is_array()) {
            fail(QStringLiteral("代理组 %1 的 \"proxies\" 应为列表").arg(group.name));
        }
        for (const Json &member : members) {
            if (!member.is_string()) {
                fail(QStringLiteral("代理组 %1 的成员应为文本").arg(group.name));
            }
            group.members.append(QString::fromStdString(member.get<std::string>()));
        }
        // The first member starts as the selection; a group without members falls back to DIRECT.
        group.now = group.members.value(0, kDirect);
        groupNames.append(group.name);
        config.m_groups.push_back(std::move(group));
    }
    // Checked in a second pass, when all group names are known, so a group may list another that
    // stands further down in the document.
    for (const Group &group : config.m_groups) {
        for (const QString &member : group.members) {
            if (!isBuiltIn(member) && !config.proxy(member) && !groupNames.contains(member)) {
                fail(QStringLiteral("代理组 %1 引用了不存在的代理 %2").arg(group.name, member));
            }
        }
    }

    // The core's own selector over everything, used in global mode.
    Group global { kGlobal, QStringLiteral("select"), { kDirect, kReject }, {} };
    // The order is built-ins, groups, proxies: with group Auto and proxies n1 and n2 the members
    // are DIRECT, REJECT, Auto, n1, n2.
    global.members.append(groupNames);
    for (const Proxy &proxy : config.m_proxies) {
        global.members.append(proxy.name);
    }
    // Takes over the choice of the first group, not its name: if Auto is on n1, GLOBAL starts on
    // n1. This must come before the push_back below, after which the list is never empty.
    global.now = config.m_groups.empty() ? kDirect : config.m_groups.front().now;
    config.m_groups.push_back(std::move(global));
    return config;
}

// The pointer leads into m_proxies, so it must not be kept once this configuration is replaced or
// destroyed. Null means that no such proxy exists.
const ProxyConfig::Proxy *ProxyConfig::proxy(const QString &name) const
{
    for (const Proxy &proxy : m_proxies) {
        if (proxy.name == name) {
            return &proxy;
        }
    }
    return nullptr;
}

const ProxyConfig::Group *ProxyConfig::group(const QString &name) const
{
    for (const Group &group : m_groups) {
        if (group.name == name) {
            return &group;
        }
    }
    return nullptr;
}

ProxyConfig::Group *ProxyConfig::mutableGroup(const QString &name)
{
    // Casting const away is valid because this method is itself non-const, so the groups it
    // reaches are modifiable.
    return const_cast<Group *>(std::as_const(*this).group(name));
}

// Returns empty text on success and otherwise the reason. Both checks come before the assignment,
// so a refused choice leaves the group as it was.
QString ProxyConfig::select(const QString &groupName, const QString &proxyName)
{
    Group *group = mutableGroup(groupName);
    if (!group) {
        return QStringLiteral("代理组不存在: %1").arg(groupName);
    }
    if (!group->members.contains(proxyName)) {
        return QStringLiteral("代理组 %1 中没有代理: %2").arg(groupName, proxyName);
    }
    group->now = proxyName;
    return {};
}

QStringList ProxyConfig::chain() const
{
    if (m_mode == QStringLiteral("direct")) {
        return { kDirect };
    }
    // GLOBAL is always the last group, so more than one group means that the front one came from
    // the document. Any mode other than direct and global uses that front group.
    const Group *selected
        = m_mode == QStringLiteral("global") ? group(kGlobal) : (m_groups.size() > 1 ? &m_groups.front() : nullptr);
    if (!selected) {
        return { kDirect };
    }
    // The selection comes first, then its group: Auto on n1 gives {n1, Auto}. If the selection is
    // itself a group, it is reported by name and not followed further.
    return { selected->now, selected->name };
}

Json ProxyConfig::toProxiesJson() const
{
    Json all = Json::object();
    for (const QString &builtIn : { kDirect, kReject }) {
        all[builtIn.toStdString()]
            = Json { { "name", builtIn.toStdString() }, { "type", builtIn == kDirect ? "Direct" : "Reject" } };
    }
    for (const Proxy &proxy : m_proxies) {
        all[proxy.name.toStdString()] = Json { { "name", proxy.name.toStdString() },
            { "type", proxy.type.toStdString() }, { "server", proxy.server.toStdString() }, { "port", proxy.port } };
    }
    for (const Group &group : m_groups) {
        Json members = Json::array();
        for (const QString &member : group.members) {
            members.push_back(member.toStdString());
        }
        // Groups are reported as "Selector" whatever type the document gives them, since select()
        // treats them all alike.
        all[group.name.toStdString()] = Json { { "name", group.name.toStdString() }, { "type", "Selector" },
            { "now", group.now.toStdString() }, { "all", members } };
    }
    return Json { { "proxies", all } };
}
