/*
 * Carries the proxy calls to the native side: arguments are packed into an encodable map, the
 * reply is awaited, and booleanReply narrows it to a bool or nothing. Exceptions from the channel
 * pass through to the caller.
 */
#include "method_channel_proxy.h"

namespace
{
// A reply that holds no bool becomes nullopt, so callers can tell an unknown state from false.
std::optional<bool> booleanReply(const engine::EncodableValue &value)
{
    if (const bool *flag = value.getIf<bool>()) {
        return *flag;
    }
    return std::nullopt;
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
    // The native side finds the arguments by these key strings, so they change only together with
    // it. The cast fixes the integer's width at 32 bits.
    const engine::EncodableMap arguments {
        { engine::EncodableValue("port"), engine::EncodableValue(static_cast<std::int32_t>(port)) },
        { engine::EncodableValue("bypassDomain"), engine::EncodableValue(std::move(domains)) },
    };
    const engine::EncodableValue answer
        = co_await m_channel.invokeMethod("StartProxy", engine::EncodableValue(arguments));
    co_return booleanReply(answer);
}

QCoro::Task<std::optional<bool>> MethodChannelProxy::stopProxy()
{
    const engine::EncodableValue answer = co_await m_channel.invokeMethod("StopProxy");
    co_return booleanReply(answer);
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
