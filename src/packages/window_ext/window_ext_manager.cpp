/*
 * Receives calls from the native side and fans them out to registered listeners. The constructor
 * installs the channel handler, which picks a callback by method name, runs it on the listeners
 * and then completes the call.
 */
#include "window_ext_manager.h"

#include "app/base/single_instance.h"
#include "app/platform/engine_host.h"

#include <algorithm>

WindowExtManager::WindowExtManager(engine::BinaryMessenger &messenger)
    : m_channel(messenger, kChannelName)
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            handleMethodCall(call, std::move(result));
        });
}

// The handler captures this, so it has to be gone before the object is.
WindowExtManager::~WindowExtManager() { m_channel.setMethodCallHandler(nullptr); }

WindowExtManager &WindowExtManager::getInstance() { return SingleInstance<WindowExtManager>::get(); }

void WindowExtManager::addListener(WindowExtListener *listener)
{
    // Null and repeated registrations are ignored, so one removeListener call is enough to end
    // delivery.
    if (listener && !hasListener(listener)) {
        m_listeners.push_back(listener);
    }
}

void WindowExtManager::removeListener(WindowExtListener *listener)
{
    // The list holds plain pointers and owns nothing: a listener must be removed before it is
    // destroyed. Removing an unknown one changes nothing.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool WindowExtManager::hasListener(const WindowExtListener *listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void WindowExtManager::handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    void (WindowExtListener::*callback)() = nullptr;
    if (call.method == "taskbarCreated") {
        callback = &WindowExtListener::onTaskbarCreated;
    } else if (call.method == "shouldTerminate") {
        callback = &WindowExtListener::onShouldTerminate;
    }
    if (callback) {
        // Walked on a copy: a callback may remove a listener; one removed before its turn is skipped.
        const std::vector<WindowExtListener *> listeners = m_listeners;
        // A listener added by a callback is not in the copy and first hears the next call.
        for (WindowExtListener *listener : listeners) {
            if (hasListener(listener)) {
                (listener->*callback)();
            }
        }
    }
    // Arguments are not read, and nothing is answered but completion; other names change nothing.
    result->success();
}
