#include "proxy_manager.h"

#include "app/core/app_logger.h"
#include "app/platform/engine_host.h"
#include "packages/proxy/method_channel_proxy.h"

namespace
{
QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }
} // namespace

ProxyManager::ProxyManager(ProxyPlatform &platform, AppLogger &logger)
    : m_platform(platform)
    , m_logger(logger)
{
}

ProxyManager &ProxyManager::getInstance()
{
    static MethodChannelProxy platform(EngineHost::getInstance().clientMessenger());
    static ProxyManager instance(platform, AppLogger::getInstance());
    return instance;
}

QCoro::Task<bool> ProxyManager::setSystemProxy(int httpPort, int socksPort)
{
    try {
        m_logger.info(QStringLiteral("设置系统代理，HTTP端口：%1，SOCKS端口：%2").arg(httpPort).arg(socksPort));
        const std::optional<bool> done = co_await m_platform.startProxy(httpPort, QStringList());
        if (done.value_or(false)) {
            m_isEnabled = true;
            m_currentPort = httpPort;
            m_logger.info(QStringLiteral("系统代理设置成功"));
            co_return true;
        }
        m_logger.error(QStringLiteral("系统代理设置失败"));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("设置系统代理发生异常: %1").arg(errorText(error)));
    }
    co_return false;
}

QCoro::Task<bool> ProxyManager::clearSystemProxy()
{
    try {
        m_logger.info(QStringLiteral("清除系统代理"));
        const std::optional<bool> done = co_await m_platform.stopProxy();
        if (done.value_or(false)) {
            m_isEnabled = false;
            m_currentPort.reset();
            m_logger.info(QStringLiteral("系统代理清除成功"));
            co_return true;
        }
        m_logger.error(QStringLiteral("系统代理清除失败"));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("清除系统代理发生异常: %1").arg(errorText(error)));
    }
    co_return false;
}

Json ProxyManager::getSystemProxy() const
{
    try {
        Json state = Json::object();
        if (m_isEnabled && m_currentPort) {
            const std::string address = "127.0.0.1:" + std::to_string(*m_currentPort);
            state["enabled"] = true;
            state["http_proxy"] = "http://" + address;
            state["https_proxy"] = "http://" + address;
            state["socks_proxy"] = "socks://" + address;
            state["port"] = *m_currentPort;
        } else {
            state["enabled"] = false;
            for (const char *key : { "http_proxy", "https_proxy", "socks_proxy", "port" }) {
                state[key] = nullptr;
            }
        }
        return state;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("获取系统代理状态发生异常: %1").arg(errorText(error)));
        return Json { { "enabled", false } };
    }
}
