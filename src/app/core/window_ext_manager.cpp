/*
 * Forwards two channel events to callbacks that may be unset, in which case the event is dropped.
 */
#include "window_ext_manager.h"

#include "app/base/single_instance.h"
#include "packages/window_ext/window_ext_manager.h"

AppWindowExtManager &AppWindowExtManager::getInstance() { return SingleInstance<AppWindowExtManager>::get(); }

AppWindowExtManager::AppWindowExtManager(WindowExtManager &channel)
    : m_channel(channel)
{
    // The channel must outlive this object, whose destructor calls it again to unregister.
    m_channel.addListener(this);
}

AppWindowExtManager::~AppWindowExtManager() { m_channel.removeListener(this); }

void AppWindowExtManager::removeListener() { m_channel.removeListener(this); }

// Does nothing until start-up has installed a callback.
void AppWindowExtManager::onTaskbarCreated()
{
    if (m_onTaskbarCreated) {
        m_onTaskbarCreated();
    }
}

void AppWindowExtManager::onShouldTerminate()
{
    if (m_onShouldTerminate) {
        m_onShouldTerminate();
    }
}
