#pragma once

#include "window_ext_listener.h"

#include "engine/method_channel.h"

#include <vector>

// The client's end of the "window_ext" channel: only incoming calls, passed on to the
// registered listeners in the order they registered.
class WindowExtManager
{
public:
    static constexpr const char *kChannelName = "window_ext";

    explicit WindowExtManager(engine::BinaryMessenger &messenger);
    ~WindowExtManager();
    WindowExtManager(const WindowExtManager &) = delete;
    WindowExtManager &operator=(const WindowExtManager &) = delete;

    static WindowExtManager &getInstance();

    void addListener(WindowExtListener *listener);
    void removeListener(WindowExtListener *listener);
    [[nodiscard]] bool hasListener(const WindowExtListener *listener) const;

private:
    void handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
    std::vector<WindowExtListener *> m_listeners;
};
