/*
 * Decodes calls on the proxy channel and passes them to the platform's setter, which may answer
 * later. The pending result therefore travels inside the completion callback and is answered from
 * there. Calls that carry a port are checked before the setter sees them.
 */
#include "proxy_channel.h"

#include <memory>

namespace
{
constexpr std::int32_t kHighestPort = 65535;

SystemProxySetter::Done answerWith(std::unique_ptr<engine::MethodResult> result)
{
    // std::function needs a copyable callable, and a lambda holding a unique_ptr is not one, so
    // ownership moves to a shared_ptr.
    std::shared_ptr<engine::MethodResult> shared(std::move(result));
    return [shared](bool applied) { shared->success(applied); };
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
        // A missing port, one that is not a 32-bit integer and one out of range get the same
        // error: 0 and 65536 fail, 1 and 65535 pass.
        if (!number || *number < 1 || *number > kHighestPort) {
            result->error("INVALID_PORT", "Expected a map with \"port\" between 1 and 65535.");
            return;
        }
        if (call.method == "ProxyPointsAt") {
            std::shared_ptr<engine::MethodResult> shared(std::move(result));
            m_setter.pointsAt(*number, [shared](SystemProxySetter::Reading reading) {
                if (reading == SystemProxySetter::Reading::unknown) {
                    // An empty value keeps "could not be read" distinct from false.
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
        m_setter.disable(answerWith(std::move(result)));
    } else {
        result->notImplemented();
    }
}
