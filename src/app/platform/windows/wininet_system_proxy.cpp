#include "wininet_system_proxy.h"

#include "windows/wininet_proxy_setter.h"

#include <windows.h>

#include <wininet.h>

#include <string>

namespace
{
bool lanSettingsPointAt(std::int32_t port)
{
    const auto settings = hostassist::wininet::readLanSettings();
    const std::string expected = "127.0.0.1:" + std::to_string(port);
    return settings && (settings->flags & PROXY_TYPE_PROXY) != 0
        && settings->server == std::wstring(expected.begin(), expected.end());
}
} // namespace

void WinInetSystemProxy::enable(std::int32_t port, Done done)
{
    hostassist::wininet::setProxy(port);
    done(lanSettingsPointAt(port));
}

void WinInetSystemProxy::pointsAt(std::int32_t port, Done done) { done(lanSettingsPointAt(port)); }

void WinInetSystemProxy::disable(Done done)
{
    hostassist::wininet::clearProxy();
    const auto settings = hostassist::wininet::readLanSettings();
    done(settings && (settings->flags & PROXY_TYPE_PROXY) == 0);
}
