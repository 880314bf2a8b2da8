#pragma once

#include "app/base/log_sink.h"
#include "engine/host.h"

#include <QString>

#include <memory>

class ProxyChannel;
class SystemProxySetter;
class WindowExtNative;

// The program's UI-engine host: owns the engine's message routing and the plug-in
// registrars, loads the hostassist plug-in from beside the executable, and carries the
// platform layer's own native channel sides ("proxy", "window_ext"). Calls are dispatched
// synchronously on the UI thread.
class EngineHost
{
public:
    static constexpr const char *kPluginName = "hostassist_plugin";
    static constexpr const char *kPluginEntry = "HostAssistPluginCApiRegisterWithRegistrar";
    static constexpr const char *kPluginChannel = "hostassist";

    explicit EngineHost(LogSink &logger);
    ~EngineHost();
    EngineHost(const EngineHost &) = delete;
    EngineHost &operator=(const EngineHost &) = delete;

    // The program's host, with the platform's "proxy" and "window_ext" native sides.
    static EngineHost &getInstance();

    // Loads and registers the plug-in from the executable's directory. A missing or broken
    // plug-in is logged once; every call to it then answers an error and the program goes on.
    bool start();
    bool start(const QString &directory);
    [[nodiscard]] bool isStarted() const { return m_started; }

    // Adds the platform layer's native sides of "proxy" and "window_ext".
    void installPlatformChannels();

    [[nodiscard]] engine::BinaryMessenger &clientMessenger() { return m_host.clientMessenger(); }
    [[nodiscard]] engine::BinaryMessenger &nativeMessenger() { return m_host.nativeMessenger(); }
    [[nodiscard]] engine::Host &host() { return m_host; }
    // The main window's native handle, handed to plug-ins as the parent of their prompts.
    void setNativeWindow(void *window) { m_host.setNativeWindow(window); }

private:
    LogSink &m_logger;
    engine::Host m_host;
    bool m_started = false;
    bool m_loaded = false;
    std::unique_ptr<SystemProxySetter> m_proxySetter;
    std::unique_ptr<ProxyChannel> m_proxyChannel;
    std::unique_ptr<WindowExtNative> m_windowExt;
};
