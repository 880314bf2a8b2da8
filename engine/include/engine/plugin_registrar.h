#pragma once

#include "binary_messenger.h"
#include "plugin_api.h"

#include <memory>
#include <vector>

namespace engine
{
// Base of every plug-in object the registrar keeps alive.
class Plugin
{
public:
    virtual ~Plugin() = default;
};

// The plug-in's C++ view of the C registrar: its messenger, the client's window, and the
// plug-in objects it keeps until the host goes away.
class PluginRegistrar
{
public:
    // Wraps `handle` once, at registration. The wrapper frees itself when the host destroys
    // the registrar. Null when the host speaks an older or unknown version of the interface.
    static PluginRegistrar *forHandle(KelmarPluginRegistrar *handle);

    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    [[nodiscard]] BinaryMessenger &messenger();
    [[nodiscard]] void *nativeWindow() const;
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    class Messenger;

    explicit PluginRegistrar(KelmarPluginRegistrar *handle);
    ~PluginRegistrar();
    static void destroy(void *self) noexcept;

    KelmarPluginRegistrar *m_handle;
    std::unique_ptr<Messenger> m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};
} // namespace engine
