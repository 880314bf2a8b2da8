/*
 * Declares the proxy calls as coroutines that share one method channel, opened by name in the
 * constructor.
 */
#pragma once

#include "proxy_platform.h"

#include "packages/channel/async_method_channel.h"

// ProxyPlatform over the engine's "proxy" method channel.
class MethodChannelProxy final : public ProxyPlatform
{
public:
    static constexpr const char *kChannelName = "proxy";

    explicit MethodChannelProxy(engine::BinaryMessenger &messenger);

    // Taken by value so that the coroutine owns its arguments; a reference could dangle once it
    // suspends.
    QCoro::Task<std::optional<bool>> startProxy(int port, QStringList bypassDomain) override;
    QCoro::Task<std::optional<bool>> stopProxy(std::optional<PreviousProxy> previous) override;
    QCoro::Task<std::optional<bool>> proxyPointsAt(int port) override;
    QCoro::Task<std::optional<Json>> userProxySettings() override;

private:
    AsyncMethodChannel m_channel;
};
