// The client's system proxy here, end to end: ProxyManager over the real "proxy" channel to
// the platform layer's gsettings side, against GNOME proxy settings in a private keyfile.
#include "native_gsettings_support.h"

#include "app/core/app_logger.h"
#include "app/platform/linux/gsettings_system_proxy.h"
#include "app/utils/proxy_manager.h"
#include "packages/proxy/method_channel_proxy.h"
#include "run_coro.h"

#include "engine/host.h"

#include <gtest/gtest.h>

namespace
{
const QString kProxy = QStringLiteral("org.gnome.system.proxy");
const QString kHttp = QStringLiteral("org.gnome.system.proxy.http");
const QString kHttps = QStringLiteral("org.gnome.system.proxy.https");

class SystemProxyTest : public ::testing::Test
{
protected:
    PrivateGSettings m_settings;
    engine::Host m_host;
    GSettingsSystemProxy m_setter;
    ProxyChannel m_native { m_host.nativeMessenger(), m_setter };
    MethodChannelProxy m_platform { m_host.clientMessenger() };
    AppLogger m_logger;
    ProxyManager m_manager { m_platform, m_logger };
};

TEST_F(SystemProxyTest, SetPointsTheProxyAtLoopbackAndClearSwitchesItBack)
{
    // The user's own ignore list is left alone by both.
    ASSERT_TRUE(
        PrivateGSettings::set(kProxy, QStringLiteral("ignore-hosts"), QStringLiteral("['localhost', '*.lan']")));

    ASSERT_TRUE(runTask(m_manager.setSystemProxy(10090, 10090)));
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
    for (const QString &schema : { kHttp, kHttps }) {
        EXPECT_EQ(PrivateGSettings::get(schema, QStringLiteral("host")), QStringLiteral("'127.0.0.1'"));
        EXPECT_EQ(PrivateGSettings::get(schema, QStringLiteral("port")), QStringLiteral("10090"));
    }
    EXPECT_TRUE(m_manager.getSystemProxy()["enabled"].get<bool>());

    ASSERT_TRUE(runTask(m_manager.clearSystemProxy()));
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
    EXPECT_FALSE(m_manager.getSystemProxy()["enabled"].get<bool>());
    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("ignore-hosts")), QStringLiteral("['localhost', '*.lan']"));
}

TEST_F(SystemProxyTest, WithoutTheProxySettingsTheReplyIsFalseAndNothingIsRecorded)
{
    QTemporaryDir noSchemas;
    qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8()); // no schema to be found anywhere
    EXPECT_FALSE(runTask(m_manager.setSystemProxy(10090, 10090)));
    EXPECT_FALSE(m_manager.getSystemProxy()["enabled"].get<bool>());
    EXPECT_EQ(m_logger.history(LogType::app).back().message, QStringLiteral("系统代理设置失败"));
    EXPECT_FALSE(runTask(m_manager.clearSystemProxy()));
}
} // namespace
