#pragma once

#include "packages/window_ext/window_ext_listener.h"

#include <functional>

class WindowExtManager;

// The program's listener on the "window_ext" channel: holds the two callbacks that start-up
// installs, for the taskbar being re-created and for the request to terminate. Registered
// from its creation until shutdown removes it.
class AppWindowExtManager final : public WindowExtListener
{
public:
    explicit AppWindowExtManager(WindowExtManager &channel);
    ~AppWindowExtManager() override;
    AppWindowExtManager(const AppWindowExtManager &) = delete;
    AppWindowExtManager &operator=(const AppWindowExtManager &) = delete;

    static AppWindowExtManager &getInstance();

    void setOnShouldTerminate(std::function<void()> callback) { m_onShouldTerminate = std::move(callback); }
    void setOnTaskbarCreated(std::function<void()> callback) { m_onTaskbarCreated = std::move(callback); }

    // Stops hearing the channel (shutdown).
    void removeListener();

    void onTaskbarCreated() override;
    void onShouldTerminate() override;

private:
    WindowExtManager &m_channel;
    std::function<void()> m_onShouldTerminate;
    std::function<void()> m_onTaskbarCreated;
};
