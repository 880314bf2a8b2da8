#pragma once

#include <QCoroTask>

// Switches the system proxy through the `proxy` channel.
// Not built yet: the native-side work replaces this file.
class ProxyManager
{
public:
    static ProxyManager &getInstance();

    // False: nothing was cleared on this build.
    QCoro::Task<bool> clearSystemProxy();
};
