#include "window_ext_manager.h"

#if defined(Q_OS_UNIX)
#include "app/platform/linux/unix_signal_watcher.h"
#endif

AppWindowExtManager &AppWindowExtManager::getInstance()
{
    static auto *instance = new AppWindowExtManager; // lives as long as the process; never destroyed after the event loop
    return *instance;
}

AppWindowExtManager::AppWindowExtManager()
{
#if defined(Q_OS_UNIX)
    // Here the system's request to terminate arrives as a signal.
    auto *watcher = new UnixSignalWatcher(this);
    connect(watcher, &UnixSignalWatcher::terminateRequested, this, [this] { deliverShouldTerminate(); });
#endif
}

void AppWindowExtManager::removeListener()
{
    m_listening = false;
}

void AppWindowExtManager::deliverShouldTerminate()
{
    if (m_listening && m_onShouldTerminate) {
        m_onShouldTerminate();
    }
}

void AppWindowExtManager::deliverTaskbarCreated()
{
    if (m_listening && m_onTaskbarCreated) {
        m_onTaskbarCreated();
    }
}
