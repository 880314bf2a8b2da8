#pragma once

#include "json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The user's proxy settings as stored in app_config.json. Every field may be absent; an
// absent field is not written. Treated as a value: change it by copying.
struct AppConfigModel {
    std::optional<int> port;
    std::optional<int> socksPort;
    std::optional<int> mixedPort;
    std::optional<int> redirPort;
    std::optional<int> tproxyPort;
    std::optional<bool> allowLan;
    std::optional<QString> bindAddress;
    std::optional<QString> mode;
    std::optional<QString> logLevel;
    std::optional<bool> ipv6;
    std::optional<QString> externalController;
    std::optional<QString> secret;
    std::optional<Json> dns;
    std::optional<Json> tun;
    std::optional<QStringList> rules;
    std::optional<Json> hosts;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<Json> selectedProxies;
    std::optional<Json> logFilters;
    std::optional<QString> minLogLevel;

    // The model a first start writes; both time stamps are `now`.
    [[nodiscard]] static AppConfigModel defaults(const QDateTime &now);
    [[nodiscard]] static Json defaultDns();
    [[nodiscard]] static Json defaultTun();
    [[nodiscard]] static Json defaultLogFilters();

    // Throws JsonShapeError for a value of the wrong kind anywhere in the object.
    [[nodiscard]] static AppConfigModel fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;

    bool operator==(const AppConfigModel &) const = default;
};
