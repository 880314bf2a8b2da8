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
