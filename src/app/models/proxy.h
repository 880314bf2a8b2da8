#pragma once

#include "json.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CoreDefaults;

// One entry of the core document's "proxies" list, as a typed record.
struct Proxy {
    QString name;
    QString type;
    QString server;
    int port = 0;
    QString id;
    std::optional<QString> password;
    std::optional<QString> cipher;
    std::optional<QString> uuid;
    std::optional<int> alterId;
    std::optional<bool> tls;
    std::optional<QString> network;
    std::optional<QString> serverName;
    std::optional<QString> flow;
    std::optional<QString> publicKey;
    std::optional<QString> shortId;
    std::optional<QString> clientFingerprint;
    std::optional<QStringList> alpn;

    // The entry as the core reads it, keys in the core's order for the kind. A VLESS entry
    // without a server name takes the deployment's default.
    [[nodiscard]] Json toJson(const CoreDefaults &defaults) const;

    bool operator==(const Proxy &) const = default;
};
