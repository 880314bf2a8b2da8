/*
 * Binds the host assist interface to one AsyncMethodChannel, which both overrides await.
 */
#pragma once

#include "host_assist_platform.h"

#include "packages/channel/async_method_channel.h"

// HostAssistPlatform over the engine's "hostassist" method channel.
class MethodChannelHostAssist final : public HostAssistPlatform
{
public:
    // Has to match the name the native side listens on, or calls end in MissingPluginException.
    static constexpr const char *kChannelName = "hostassist";

    explicit MethodChannelHostAssist(engine::BinaryMessenger &messenger);

    QCoro::Task<> runAsAdministrator() override;
    QCoro::Task<std::optional<bool>> isRunningAsAdmin() override;

private:
    AsyncMethodChannel m_channel;
};
