// The client's Qt-free Windows parts: the "proxy" channel's native side over WinINet, the
// window messages that the "window_ext" channel reports, and DPAPI-protected preference values.
#include "app/platform/proxy_channel.h"
#include "app/platform/windows/dpapi.h"
#include "app/platform/windows/window_messages.h"
#include "app/platform/windows/wininet_system_proxy.h"
#include "windows/wininet_proxy_setter.h"
#include "windows_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <wininet.h>

using namespace engine;

namespace
{
TEST(ProxyChannelWindows, StartAndStopAnswerTrueOnceWinInetShowsTheChange)
{
    Host host;
    WinInetSystemProxy setter;
    ProxyChannel native(host.nativeMessenger(), setter);

    const EncodableValue arguments
        = EncodableMap { { "port", std::int32_t { 10090 } }, { "bypassDomain", EncodableList {} } };
    EXPECT_EQ(wintest::call(host, "proxy", "StartProxy", arguments).value, EncodableValue(true));
    auto lan = hostassist::wininet::readLanSettings();
    ASSERT_TRUE(lan);
    EXPECT_NE(lan->flags & PROXY_TYPE_PROXY, 0u);
    EXPECT_EQ(lan->server, L"127.0.0.1:10090");
    // The read at the next start: on and at this port, or not (a readable setting is never
    // "unknown", which is no value).
    const auto pointsAt = [&host](std::int32_t port) {
        return wintest::call(host, "proxy", "ProxyPointsAt", EncodableMap { { "port", port } }).value;
    };
    EXPECT_EQ(pointsAt(10090), EncodableValue(true));
    EXPECT_EQ(pointsAt(10091), EncodableValue(false));

    EXPECT_EQ(wintest::call(host, "proxy", "StopProxy").value, EncodableValue(true));
    EXPECT_EQ(pointsAt(10090), EncodableValue(false));
    lan = hostassist::wininet::readLanSettings();
    ASSERT_TRUE(lan);
    EXPECT_EQ(lan->flags & PROXY_TYPE_PROXY, 0u);

    EXPECT_EQ(wintest::call(host, "proxy", "StartProxy", EncodableMap { { "port", std::int32_t { 70000 } } }).errorCode,
        "INVALID_PORT");
}

// StopProxy with the setting UserProxySettings described puts it back. Wine's WinINet keeps
// only whether a proxy server is used and the server's text: it drops the automatic-detection
// and setup-script flags and the script address when they are written, and reports the
// flags as PROXY_TYPE_DIRECT or PROXY_TYPE_PROXY alone. So the comparison is with what
// WinINet reported before the proxy went on (where Windows keeps all of it, all of it is
// compared), and the server text shows here that the user's, not ours, came back.
TEST(ProxyChannelWindows, StopPutsBackTheSettingFromBeforeTheStart)
{
    using hostassist::wininet::ConnectionSettings;
    Host host;
    WinInetSystemProxy setter;
    ProxyChannel native(host.nativeMessenger(), setter);
    const EncodableValue start
        = EncodableMap { { "port", std::int32_t { 10090 } }, { "bypassDomain", EncodableList {} } };
    const auto stopWith = [&host](const EncodableValue &previous) {
        return wintest::call(host, "proxy", "StopProxy",
            EncodableMap { { "previous", previous }, { "ports", EncodableList { std::int32_t { 10090 } } } })
            .value;
    };

    struct Case {
        const char *name;
        ConnectionSettings user;
    };
    const std::vector<Case> cases {
        { "automatic detection and a setup script",
            { PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_DETECT | PROXY_TYPE_AUTO_PROXY_URL, L"", L"",
                L"http://wpad.invalid/proxy.pac" } },
        { "the user's own proxy server",
            { PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"proxy.example.invalid:3128", L"", L"" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hostassist::wininet::applySettings(c.user);
        const auto before = hostassist::wininet::readLanSettings();
        ASSERT_TRUE(before);
        const EncodableValue previous = wintest::call(host, "proxy", "UserProxySettings").value;
        ASSERT_NE(previous.find("flags"), nullptr);
        EXPECT_EQ(*previous.find("flags"), EncodableValue(static_cast<std::int32_t>(before->flags)));

        ASSERT_EQ(wintest::call(host, "proxy", "StartProxy", start).value, EncodableValue(true));
        EXPECT_EQ(stopWith(previous), EncodableValue(true));
        const auto after = hostassist::wininet::readLanSettings();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->flags, before->flags);
        EXPECT_EQ(after->server, c.user.server);
        EXPECT_EQ(after->autoconfigUrl, before->autoconfigUrl);
        EXPECT_EQ((after->flags & PROXY_TYPE_PROXY) != 0, (c.user.flags & PROXY_TYPE_PROXY) != 0);
    }

    // What is not put back: our own proxy read as the user's (a run whose record was lost
    // left it on), and a description that is not whole. The proxy is switched off instead.
    hostassist::wininet::applySettings({ PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"127.0.0.1:10090", L"", L"" });
    const EncodableValue ours = wintest::call(host, "proxy", "UserProxySettings").value;
    for (const EncodableValue &previous : { ours, EncodableValue(EncodableMap { { "flags", std::int32_t { 3 } } }) }) {
        ASSERT_EQ(wintest::call(host, "proxy", "StartProxy", start).value, EncodableValue(true));
        EXPECT_EQ(stopWith(previous), EncodableValue(true));
        const auto after = hostassist::wininet::readLanSettings();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->flags & PROXY_TYPE_PROXY, 0u);
    }
}

TEST(WindowMessages, TaskbarRecreationAndSessionEndAreReported)
{
    const unsigned int taskbar = windowext::taskbarCreatedMessage();
    ASSERT_GE(taskbar, 0xC000u) << "a registered message";
    EXPECT_EQ(taskbar, RegisterWindowMessageW(L"TaskbarCreated"));
    EXPECT_EQ(windowext::methodForMessage(taskbar, 0, taskbar), "taskbarCreated");
    EXPECT_EQ(windowext::methodForMessage(WM_ENDSESSION, TRUE, taskbar), "shouldTerminate");
    EXPECT_EQ(windowext::methodForMessage(WM_ENDSESSION, FALSE, taskbar), std::nullopt) << "the log-off was cancelled";
    EXPECT_EQ(windowext::methodForMessage(WM_QUERYENDSESSION, 0, taskbar), std::nullopt) << "only a question";
    EXPECT_EQ(windowext::methodForMessage(WM_CLOSE, 0, taskbar), std::nullopt);
}

TEST(Dpapi, ProtectedValuesAreNotClearTextAndRoundTrip)
{
    for (const std::string &plain : { std::string("s3cret-Pässword"), std::string(), std::string(5000, 'x') }) {
        const auto blob = dpapi::protect(plain);
        ASSERT_TRUE(blob);
        EXPECT_NE(*blob, plain);
        if (!plain.empty()) {
            EXPECT_EQ(blob->find(plain), std::string::npos);
        }
        EXPECT_EQ(dpapi::unprotect(*blob), plain);
    }
    // Two protections of the same value differ (fresh salt), and both open.
    EXPECT_NE(dpapi::protect("same"), dpapi::protect("same"));
}

TEST(Dpapi, AValueThatWasNeverProtectedIsNoBlob)
{
    for (const char *stored : { "plain text", "c2VjcmV0", "", "not base64 !!" }) {
        EXPECT_EQ(dpapi::unprotect(stored), std::nullopt) << stored;
    }
    // Cut short, the blob no longer opens.
    const std::string blob = *dpapi::protect("value");
    EXPECT_EQ(dpapi::unprotect(blob.substr(0, blob.size() / 2)), std::nullopt);
}
} // namespace
