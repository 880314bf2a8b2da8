#pragma once

#include "json.h"

#include <QString>

#include <optional>
#include <string_view>

// The names of the core channel's actions. The wire name of each is exactly its enumerator
// name, so the list and its order are part of the contract with the core.
#define KELMAR_ACTION_METHODS(X)                                                                                       \
    X(message)                                                                                                         \
    X(initClash)                                                                                                       \
    X(getIsInit)                                                                                                       \
    X(getIsRunning)                                                                                                    \
    X(forceGc)                                                                                                         \
    X(shutdown)                                                                                                        \
    X(validateConfig)                                                                                                  \
    X(updateConfig)                                                                                                    \
    X(getProxies)                                                                                                      \
    X(changeProxy)                                                                                                     \
    X(getTraffic)                                                                                                      \
    X(getTotalTraffic)                                                                                                 \
    X(resetTraffic)                                                                                                    \
    X(asyncTestDelay)                                                                                                  \
    X(getConnections)                                                                                                  \
    X(closeConnections)                                                                                                \
    X(closeConnection)                                                                                                 \
    X(getExternalProviders)                                                                                            \
    X(getExternalProvider)                                                                                             \
    X(updateGeoData)                                                                                                   \
    X(updateExternalProvider)                                                                                          \
    X(sideLoadExternalProvider)                                                                                        \
    X(startLog)                                                                                                        \
    X(stopLog)                                                                                                         \
    X(startListener)                                                                                                   \
    X(stopListener)                                                                                                    \
    X(getCountryCode)                                                                                                  \
    X(getMemory)                                                                                                       \
    X(getProfile)                                                                                                      \
    X(setFdMap)                                                                                                        \
    X(setProcessMap)                                                                                                   \
    X(setState)                                                                                                        \
    X(startTun)                                                                                                        \
    X(stopTun)                                                                                                         \
    X(getRunTime)                                                                                                      \
    X(updateDns)                                                                                                       \
    X(getAndroidVpnOptions)                                                                                            \
    X(getCurrentProfileName)

enum class ActionMethod {
#define KELMAR_ACTION_ENUMERATOR(name) name,
    KELMAR_ACTION_METHODS(KELMAR_ACTION_ENUMERATOR)
#undef KELMAR_ACTION_ENUMERATOR
};

// "getTraffic": the name on the wire.
[[nodiscard]] QString actionMethodName(ActionMethod method);
// "ActionMethod.getTraffic": the text form used in request keys and log lines.
[[nodiscard]] QString actionMethodText(ActionMethod method);
[[nodiscard]] std::optional<ActionMethod> actionMethodFromName(std::string_view name);

// One request to the core.
struct Action {
    ActionMethod method = ActionMethod::message;
    std::optional<QString> data;
    QString id;

    // {"method", "data" (left out when absent), "id"}, in this order.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toJsonText() const;
};

// One reply or pushed event from the core, or a result the channel made up itself (errors).
struct ActionResult {
    ActionMethod method = ActionMethod::message;
    std::optional<Json> data;
    QString id;

    // None when the value is not an object or its "method" is not one of the wire names.
    [[nodiscard]] static std::optional<ActionResult> fromJson(const Json &value);
    // The result that stands for a failure with the text `error`: its data is
    // {"success": false, "error": error}.
    [[nodiscard]] static ActionResult error(ActionMethod method, const QString &error, const QString &id);

    [[nodiscard]] Json toJson() const;
    // "方法={method}, 数据={data}, ID={id}"
    [[nodiscard]] QString toString() const;

    // The typed readings of the data. An error result reads as true and as its JSON text,
    // so callers that need to tell failures apart compare against the expected value.
    [[nodiscard]] bool dataAsBool() const;
    [[nodiscard]] QString dataAsText() const;
    // True for a result made by error(): {"success": false, "error": text}.
    [[nodiscard]] bool isError() const;

    bool operator==(const ActionResult &) const = default;
};
