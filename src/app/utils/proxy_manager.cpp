#include "proxy_manager.h"

ProxyManager &ProxyManager::getInstance()
{
    static ProxyManager instance;
    return instance;
}

QCoro::Task<bool> ProxyManager::clearSystemProxy()
{
    co_return false;
}
