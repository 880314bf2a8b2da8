#include "wininet_system_proxy.h"

#include "windows/wininet_proxy_setter.h"

#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <string>

namespace
{
constexpr const char *kFlags = "flags";
constexpr const char *kServer = "server";
constexpr const char *kAutoconfigUrl = "autoconfigUrl";

std::wstring loopbackServer(std::int32_t port)
{
    const std::string text = "127.0.0.1:" + std::to_string(port);
    return std::wstring(text.begin(), text.end());
}

bool pointsAtLoopback(const hostassist::wininet::ConnectionSettings &settings, std::int32_t port)
{
    return (settings.flags & PROXY_TYPE_PROXY) != 0 && settings.server == loopbackServer(port);
}

// A query WinINet refuses tells nothing about the setting.
SystemProxySetter::Reading readingFor(std::int32_t port)
{
    const auto settings = hostassist::wininet::readLanSettings();
    if (!settings) {
        return SystemProxySetter::Reading::unknown;
    }
    return pointsAtLoopback(*settings, port) ? SystemProxySetter::Reading::pointsAt
                                             : SystemProxySetter::Reading::elsewhere;
}

bool lanSettingsPointAt(std::int32_t port) { return readingFor(port) == SystemProxySetter::Reading::pointsAt; }

bool switchOff()
{
    hostassist::wininet::clearProxy();
    const auto settings = hostassist::wininet::readLanSettings();
    return settings && (settings->flags & PROXY_TYPE_PROXY) == 0;
}

// The map carries UTF-8, WinINet UTF-16; a text that does not convert is no text.
std::optional<std::string> utf8(const std::wstring &text)
{
    if (text.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(text.size());
    const int bytes
        = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::optional<std::wstring> utf16(const std::string &text)
{
    if (text.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) {
        return std::nullopt;
    }
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), units);
    return out;
}

std::optional<std::wstring> textIn(const engine::EncodableMap &map, const char *key)
{
    const auto entry = map.find(engine::EncodableValue(key));
    const std::string *text = entry == map.end() ? nullptr : entry->second.getIf<std::string>();
    return text ? utf16(*text) : std::nullopt;
}

// What the map describes, when it describes all of it.
std::optional<hostassist::wininet::ConnectionSettings> settingsIn(const engine::EncodableMap &map)
{
    const auto flags = map.find(engine::EncodableValue(kFlags));
    const std::int32_t *value = flags == map.end() ? nullptr : flags->second.getIf<std::int32_t>();
    auto server = textIn(map, kServer);
    auto url = textIn(map, kAutoconfigUrl);
    if (!value || *value < 0 || !server || !url) {
        return std::nullopt;
    }
    hostassist::wininet::ConnectionSettings settings;
    settings.flags = static_cast<std::uint32_t>(*value);
    settings.server = std::move(*server);
    settings.autoconfigUrl = std::move(*url);
    return settings;
}

// What restoring writes, compared as WinINet reports it (the bypass list is not written).
bool sameSetting(
    const hostassist::wininet::ConnectionSettings &left, const hostassist::wininet::ConnectionSettings &right)
{
    return left.flags == right.flags && left.server == right.server && left.autoconfigUrl == right.autoconfigUrl;
}
} // namespace

void WinInetSystemProxy::enable(std::int32_t port, Done done)
{
    hostassist::wininet::setProxy(port);
    done(lanSettingsPointAt(port));
}

void WinInetSystemProxy::pointsAt(std::int32_t port, ReadDone done) { done(readingFor(port)); }

void WinInetSystemProxy::disable(Done done) { done(switchOff()); }

void WinInetSystemProxy::userSettings(SettingsDone done)
{
    const auto settings = hostassist::wininet::readLanSettings();
    const auto server = settings ? utf8(settings->server) : std::nullopt;
    const auto url = settings ? utf8(settings->autoconfigUrl) : std::nullopt;
    if (!server || !url) {
        done(std::nullopt);
        return;
    }
    done(engine::EncodableMap {
        { engine::EncodableValue(kFlags), engine::EncodableValue(static_cast<std::int32_t>(settings->flags)) },
        { engine::EncodableValue(kServer), engine::EncodableValue(*server) },
        { engine::EncodableValue(kAutoconfigUrl), engine::EncodableValue(*url) },
    });
}

void WinInetSystemProxy::restore(engine::EncodableMap previous, std::vector<std::int32_t> ownPorts, Done done)
{
    const auto settings = settingsIn(previous);
    const bool ours = settings && std::any_of(ownPorts.begin(), ownPorts.end(), [&](std::int32_t port) {
        return pointsAtLoopback(*settings, port);
    });
    if (!settings || ours) {
        done(switchOff());
        return;
    }
    hostassist::wininet::applySettings(*settings);
    const auto now = hostassist::wininet::readLanSettings();
    done((now && sameSetting(*now, *settings)) || switchOff());
}
