#pragma once

#include "app/models/json.h"

#include <QCoroTask>

#include <optional>

class AppLogger;
class ProxyPlatform;

// The one owner of the system-proxy state on the client's side. It records what it asked
// the "proxy" channel for and was told was done; it never reads the setting back.
class ProxyManager
{
public:
    ProxyManager(ProxyPlatform &platform, AppLogger &logger);

    static ProxyManager &getInstance();

    // Points the system proxy at 127.0.0.1:{httpPort}. The SOCKS port only appears in the
    // log line: the core's mixed port serves both. True when the native side said done.
    QCoro::Task<bool> setSystemProxy(int httpPort, int socksPort);
    // Switches the system proxy off. True when the native side said done.
    QCoro::Task<bool> clearSystemProxy();
    // "enabled", "http_proxy", "https_proxy", "socks_proxy", "port" (null unless enabled).
    [[nodiscard]] Json getSystemProxy() const;

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    [[nodiscard]] std::optional<int> currentPort() const { return m_currentPort; }

private:
    ProxyPlatform &m_platform;
    AppLogger &m_logger;
    bool m_isEnabled = false;
    std::optional<int> m_currentPort;
};
