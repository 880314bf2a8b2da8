/*
 * Turns each proxy request into one call on the method channel and its reply into an optional,
 * which stays empty when the native side gave no usable answer. A setting read by
 * userProxySettings passes through settingsFrom into Json, and stopProxy sends it back through
 * settingsFor, so the two conversions must keep the same value types. Both boolean and map replies
 * are checked for their type before they are read.
 */
#include "method_channel_proxy.h"

namespace
{
// A reply of false gives an optional that holds false, while a null or a text gives an empty one;
// testing the optional itself therefore does not tell yes from no.
std::optional<bool> booleanReply(const engine::EncodableValue &value)
{
    if (const bool *flag = value.getIf<bool>()) {
        return *flag;
    }
    return std::nullopt;
}

// The setting travels as a flat map of texts and integers both ways; anything else in it
// (the record on disk is outside input) is left out, and the native side then finds the
// description incomplete and switches the proxy off instead.
Json settingsFrom(const engine::EncodableMap &map)
{
    Json settings = Json::object();
    for (const auto &[key, value] : map) {
        const std::string *name = key.getIf<std::string>();
        if (!name) {
            continue;
        }
        if (const std::string *text = value.getIf<std::string>()) {
            settings[*name] = *text;
        } else if (const std::int32_t *number = value.getIf<std::int32_t>()) {
            settings[*name] = *number;
        }
    }
    return settings;
}

engine::EncodableMap settingsFor(const Json &settings)
{
    engine::EncodableMap map;
    // Without this check an array would be sent as well, because items() names its elements "0",
    // "1" and so on.
    if (!settings.is_object()) {
        return map;
    }
    for (const auto &[name, value] : settings.items()) {
        if (value.is_string()) {
            map.emplace(engine::EncodableValue(name), engine::EncodableValue(value.get<std::string>()));
        } else if (value.is_number_integer() && value >= INT32_MIN && value <= INT32_MAX) {
            // The range is tested first because get<std::int32_t>() narrows without a check:
            // 4294967297 would arrive as 1.
            map.emplace(engine::EncodableValue(name), engine::EncodableValue(value.get<std::int32_t>()));
        }
    }
    return map;
}
} // namespace

MethodChannelProxy::MethodChannelProxy(engine::BinaryMessenger &messenger)
    : m_channel(messenger, kChannelName)
{
}

QCoro::Task<std::optional<bool>> MethodChannelProxy::startProxy(int port, QStringList bypassDomain)
{
    engine::EncodableList domains;
    for (const QString &domain : bypassDomain) {
        domains.emplace_back(domain.toStdString());
    }
    const engine::EncodableMap arguments {
        { engine::EncodableValue("port"), engine::EncodableValue(static_cast<std::int32_t>(port)) },
        { engine::EncodableValue("bypassDomain"), engine::EncodableValue(std::move(domains)) },
    };
    const engine::EncodableValue answer
        = co_await m_channel.invokeMethod("StartProxy", engine::EncodableValue(arguments));
    co_return booleanReply(answer);
}

QCoro::Task<std::optional<bool>> MethodChannelProxy::stopProxy(std::optional<PreviousProxy> previous)
{
    engine::EncodableValue arguments;
    // Only an absent previous leaves the arguments without a map. One whose settings are not an
    // object still sends "previous", as an empty map, along with the ports.
    if (previous) {
        engine::EncodableList ports;
        for (const int port : previous->ownPorts) {
            ports.emplace_back(static_cast<std::int32_t>(port));
        }
        arguments = engine::EncodableMap {
            { engine::EncodableValue("previous"), engine::EncodableValue(settingsFor(previous->settings)) },
            { engine::EncodableValue("ports"), engine::EncodableValue(std::move(ports)) },
        };
    }
    const engine::EncodableValue answer = co_await m_channel.invokeMethod("StopProxy", std::move(arguments));
    co_return booleanReply(answer);
}

QCoro::Task<std::optional<Json>> MethodChannelProxy::userProxySettings()
{
    // The raw reply is needed here to tell the outcomes apart: an error throws, a success holding
    // a map is converted, and the rest ends as an empty optional.
    const engine::MethodReply reply = co_await m_channel.invoke("UserProxySettings");
    if (reply.kind == engine::MethodReply::Kind::error) {
        throw PlatformException(reply.errorCode, reply.errorMessage, reply.errorDetails);
    }
    // Not implemented (a native side without the method) is as good as unreadable: nothing
    // is put back, the proxy is only switched off.
    const auto *map
        = reply.kind == engine::MethodReply::Kind::success ? reply.value.getIf<engine::EncodableMap>() : nullptr;
    // An empty map still yields a value, an empty object, so it stays distinct from an unreadable
    // setting.
    co_return map ? std::optional<Json>(settingsFrom(*map)) : std::nullopt;
}

QCoro::Task<std::optional<bool>> MethodChannelProxy::proxyPointsAt(int port)
{
    const engine::EncodableMap arguments {
        { engine::EncodableValue("port"), engine::EncodableValue(static_cast<std::int32_t>(port)) },
    };
    const engine::EncodableValue answer
        = co_await m_channel.invokeMethod("ProxyPointsAt", engine::EncodableValue(arguments));
    co_return booleanReply(answer);
}
