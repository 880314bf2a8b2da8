#pragma once

#include "backend.h"

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

#include <memory>

namespace hostassist
{
// Answers the "hostassist" channel. Holds the registrar it was registered with (for the
// client's window) and no other state: every call is handled from scratch, synchronously.
class HostAssistPlugin final : public engine::Plugin
{
public:
    static constexpr const char *kChannelName = "hostassist";

    static void RegisterWithRegistrar(engine::PluginRegistrar *registrar);
    // The same with a chosen backend, for hosts that bring their own.
    static void RegisterWithRegistrar(engine::PluginRegistrar *registrar, std::unique_ptr<Backend> backend);

    HostAssistPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<Backend> backend);
    ~HostAssistPlugin() override;

    void HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

private:
    engine::PluginRegistrar *m_registrar;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<engine::MethodChannel> m_channel;
};
} // namespace hostassist
