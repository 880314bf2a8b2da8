#pragma once

// The WinINet system proxy of the current user: the LAN settings and every remote-access
// phone-book entry. Qt-free; the plug-in and the client's "proxy" channel share it.
#include <cstdint>
#include <optional>
#include <string>

namespace hostassist::wininet
{
// Points every connection at "127.0.0.1:{port}" (flags direct|proxy). The bypass list is
// never written, so the user's own list stays as it is.
void setProxy(std::int32_t port);
// Flags back to direct only on every connection; the server text stays in place.
void clearProxy();
// True when the LAN settings' flags include the proxy bit; false when they cannot be read.
bool isProxyEnabled();

struct ConnectionSettings {
    std::uint32_t flags = 0;
    std::wstring server;
    std::wstring bypass;
    // The setup-script address; it only counts while the flags include PROXY_TYPE_AUTO_PROXY_URL.
    std::wstring autoconfigUrl;
};
// The LAN settings as WinINet reports them (flags, server, bypass list, setup-script address).
std::optional<ConnectionSettings> readLanSettings();
// Writes flags, server text and setup-script address on every connection, as setProxy does
// with its own, so that what readLanSettings found before the proxy was switched on comes
// back: automatic detection, a setup script or the user's own proxy server. The bypass list
// is left as it is, as setProxy leaves it.
void applySettings(const ConnectionSettings &settings);

// Sizes of the structures as our Windows headers define them.
std::size_t optionListSize();
std::size_t phoneBookEntrySize();
} // namespace hostassist::wininet
