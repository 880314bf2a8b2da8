#include "clash_manager.h"


ClashManager &ClashManager::getInstance()
{
    static auto *instance = new ClashManager; // lives as long as the process; never destroyed after the event loop
    return *instance;
}

QCoro::Task<> ClashManager::initializeWithDefaultSettings()
{
    // The mode and TUN normalisation arrives with the core manager; nothing to do before it.
    co_return;
}
