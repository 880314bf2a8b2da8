#include "proxy_channel.h"

#include <memory>

namespace
{
constexpr std::int32_t kHighestPort = 65535;

SystemProxySetter::Done answerWith(std::unique_ptr<engine::MethodResult> result)
{
    std::shared_ptr<engine::MethodResult> shared(std::move(result));
    return [shared](bool applied) { shared->success(applied); };
}

// The ports of a "StopProxy" argument; those outside the range cannot be ours and are left out.
std::vector<std::int32_t> portsIn(const engine::EncodableValue *list)
{
    std::vector<std::int32_t> ports;
    if (const auto *entries = list ? list->getIf<engine::EncodableList>() : nullptr) {
        for (const auto &entry : *entries) {
            const std::int32_t *port = entry.getIf<std::int32_t>();
            if (port && *port >= 1 && *port <= kHighestPort) {
                ports.push_back(*port);
            }
        }
    }
    return ports;
}
} // namespace

ProxyChannel::ProxyChannel(engine::BinaryMessenger &messenger, SystemProxySetter &setter)
    : m_channel(messenger, kChannelName)
    , m_setter(setter)
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            handleMethodCall(call, std::move(result));
        });
}

// The handler captures `this`, so it is taken off before the members go.
ProxyChannel::~ProxyChannel() { m_channel.setMethodCallHandler(nullptr); }

void ProxyChannel::handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    if (call.method == "StartProxy" || call.method == "ProxyPointsAt") {
        const engine::EncodableValue *port = call.arguments.find("port");
        const std::int32_t *number = port ? port->getIf<std::int32_t>() : nullptr;
        if (!number || *number < 1 || *number > kHighestPort) {
            result->error("INVALID_PORT", "Expected a map with \"port\" between 1 and 65535.");
            return;
        }
        if (call.method == "ProxyPointsAt") {
            std::shared_ptr<engine::MethodResult> shared(std::move(result));
            m_setter.pointsAt(*number, [shared](SystemProxySetter::Reading reading) {
                if (reading == SystemProxySetter::Reading::unknown) {
                    shared->success(engine::EncodableValue());
                } else {
                    shared->success(reading == SystemProxySetter::Reading::pointsAt);
                }
            });
            return;
        }
        // The bypass list is not applied: the user's own list stays as it is, as with the
        // plug-in's setter. The client always sends it empty.
        m_setter.enable(*number, answerWith(std::move(result)));
    } else if (call.method == "StopProxy") {
        const engine::EncodableValue *previous = call.arguments.find("previous");
        const auto *settings = previous ? previous->getIf<engine::EncodableMap>() : nullptr;
        if (settings) {
            m_setter.restore(*settings, portsIn(call.arguments.find("ports")), answerWith(std::move(result)));
        } else {
            m_setter.disable(answerWith(std::move(result)));
        }
    } else if (call.method == "UserProxySettings") {
        std::shared_ptr<engine::MethodResult> shared(std::move(result));
        m_setter.userSettings([shared](std::optional<engine::EncodableMap> settings) {
            shared->success(settings ? engine::EncodableValue(std::move(*settings)) : engine::EncodableValue());
        });
    } else {
        result->notImplemented();
    }
}
