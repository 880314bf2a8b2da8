#include "wininet_proxy_setter.h"

#include <windows.h>

#include <ras.h>
#include <raserror.h>
#include <wininet.h>

#include <algorithm>
#include <vector>

namespace hostassist::wininet
{
namespace
{
// The header defines the name as a macro for "struct tag...", which cannot be value-initialised directly.
using PhoneBookEntry = RASENTRYNAMEW;

std::wstring widen(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }

void apply(INTERNET_PER_CONN_OPTION_LISTW &list)
{
    // A failure here is not reported: the channel replies success either way.
    InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list));
}

// Applies `options` to the LAN settings, then to each phone-book entry, then tells running
// programs that the settings changed.
void applyEverywhere(std::vector<INTERNET_PER_CONN_OPTIONW> &options)
{
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr;
    list.dwOptionCount = static_cast<DWORD>(options.size());
    list.pOptions = options.data();
    apply(list);

    RASENTRYNAMEW single {};
    single.dwSize = sizeof(RASENTRYNAMEW);
    std::vector<PhoneBookEntry> entries;
    RASENTRYNAMEW *buffer = &single;
    DWORD bytes = sizeof(RASENTRYNAMEW);
    DWORD count = 0;
    DWORD status = RasEnumEntriesW(nullptr, nullptr, buffer, &bytes, &count);
    if (status == ERROR_BUFFER_TOO_SMALL) {
        const std::size_t needed
            = std::max<std::size_t>(count, (bytes + sizeof(RASENTRYNAMEW) - 1) / sizeof(RASENTRYNAMEW));
        entries.assign(needed, PhoneBookEntry {});
        entries[0].dwSize = sizeof(RASENTRYNAMEW);
        buffer = entries.data();
        bytes = static_cast<DWORD>(entries.size() * sizeof(RASENTRYNAMEW));
        count = 0;
        status = RasEnumEntriesW(nullptr, nullptr, buffer, &bytes, &count);
    }
    if (status == ERROR_SUCCESS) {
        for (DWORD i = 0; i < count; ++i) {
            list.pszConnection = buffer[i].szEntryName;
            apply(list);
        }
    }
    // Sent even when the phone book could not be read: the LAN settings did change, and
    // programs that already run only see that after these two notifications.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}
} // namespace

void setProxy(std::int32_t port)
{
    std::wstring server = widen("127.0.0.1:" + std::to_string(port));
    std::vector<INTERNET_PER_CONN_OPTIONW> options(2);
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    applyEverywhere(options);
}

void applySettings(const ConnectionSettings &settings)
{
    // Empty texts go as none, which is how WinINet reports a server or address never set.
    std::wstring server = settings.server;
    std::wstring url = settings.autoconfigUrl;
    std::vector<INTERNET_PER_CONN_OPTIONW> options(3);
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = settings.flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.empty() ? nullptr : server.data();
    options[2].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[2].Value.pszValue = url.empty() ? nullptr : url.data();
    applyEverywhere(options);
}

void clearProxy()
{
    std::vector<INTERNET_PER_CONN_OPTIONW> options(1);
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT;
    applyEverywhere(options);
}

bool isProxyEnabled()
{
    INTERNET_PER_CONN_OPTIONW option {};
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr;
    list.dwOptionCount = 1;
    list.pOptions = &option;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return false;
    }
    return (option.Value.dwValue & PROXY_TYPE_PROXY) != 0;
}

std::optional<ConnectionSettings> readLanSettings()
{
    INTERNET_PER_CONN_OPTIONW options[4] {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof(list);
    list.dwOptionCount = 4;
    list.pOptions = options;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return std::nullopt;
    }
    ConnectionSettings settings;
    settings.flags = options[0].Value.dwValue;
    // WinINet allocates the texts with GlobalAlloc; the caller frees them.
    std::wstring *texts[] = { nullptr, &settings.server, &settings.bypass, &settings.autoconfigUrl };
    for (int i : { 1, 2, 3 }) {
        if (LPWSTR text = options[i].Value.pszValue) {
            *texts[i] = text;
            GlobalFree(text);
        }
    }
    return settings;
}

std::size_t optionListSize() { return sizeof(INTERNET_PER_CONN_OPTION_LISTW); }

std::size_t phoneBookEntrySize() { return sizeof(RASENTRYNAMEW); }
} // namespace hostassist::wininet
