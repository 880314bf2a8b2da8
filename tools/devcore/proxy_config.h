#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

// The part of a configuration document the development core acts on: its proxies, its
// selector groups (plus "GLOBAL", which every core offers by itself), the mixed port and the
// mode. Parsing is strict: a document the client got wrong is reported, not patched up, and a
// document the real core refuses (a name taken twice, a proxy or group named like a built-in,
// a group member that names nothing) is refused here too.
class ProxyConfig
{
public:
    struct Proxy {
        QString name;
        QString type;
        QString server;
        int port = 0;
    };
    struct Group {
        QString name;
        QString type;
        QStringList members;
        QString now;
    };

    // Throws std::runtime_error with a readable reason.
    static ProxyConfig fromDocument(const Json &document);

    [[nodiscard]] int mixedPort() const { return m_mixedPort; }
    [[nodiscard]] QString mode() const { return m_mode; }
    [[nodiscard]] const Proxy *proxy(const QString &name) const;
    [[nodiscard]] const Group *group(const QString &name) const;
    [[nodiscard]] const std::vector<Proxy> &proxies() const { return m_proxies; }
    [[nodiscard]] const std::vector<Group> &groups() const { return m_groups; }

    // "" on success, else why the selection is impossible.
    QString select(const QString &groupName, const QString &proxyName);
    // The chain a new connection is shown with: the selected proxy, then its group.
    [[nodiscard]] QStringList chain() const;
    // The "proxies" map of a getProxies reply: every proxy and group by name.
    [[nodiscard]] Json toProxiesJson() const;
    [[nodiscard]] const Json &document() const { return m_document; }

private:
    Group *mutableGroup(const QString &name);

    Json m_document;
    int m_mixedPort = 7890;
    QString m_mode = QStringLiteral("rule");
    std::vector<Proxy> m_proxies;
    std::vector<Group> m_groups;
};
