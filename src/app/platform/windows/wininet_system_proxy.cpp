/*
 * Switches the WinINet LAN proxy on or off and reports what the settings say afterwards. Each
 * method calls its callback before it returns, so the callback runs on the caller's stack.
 */
#include "wininet_system_proxy.h"

#include "windows/wininet_proxy_setter.h"

#include <windows.h>

#include <wininet.h>

#include <string>

namespace
{
// A query WinINet refuses tells nothing about the setting.
SystemProxySetter::Reading readingFor(std::int32_t port)
{
    const auto settings = hostassist::wininet::readLanSettings();
    if (!settings) {
        return SystemProxySetter::Reading::unknown;
    }
    const std::string expected = "127.0.0.1:" + std::to_string(port);
    const bool ours = (settings->flags & PROXY_TYPE_PROXY) != 0
        && settings->server == std::wstring(expected.begin(), expected.end());
    return ours ? SystemProxySetter::Reading::pointsAt : SystemProxySetter::Reading::elsewhere;
}

bool lanSettingsPointAt(std::int32_t port) { return readingFor(port) == SystemProxySetter::Reading::pointsAt; }
} // namespace

void WinInetSystemProxy::enable(std::int32_t port, Done done)
{
    hostassist::wininet::setProxy(port);
    done(lanSettingsPointAt(port));
}

void WinInetSystemProxy::pointsAt(std::int32_t port, ReadDone done) { done(readingFor(port)); }

void WinInetSystemProxy::disable(Done done)
{
    hostassist::wininet::clearProxy();
    const auto settings = hostassist::wininet::readLanSettings();
    // A failed read counts as failure here, just as an unknown reading does in enable.
    done(settings && (settings->flags & PROXY_TYPE_PROXY) == 0);
}
