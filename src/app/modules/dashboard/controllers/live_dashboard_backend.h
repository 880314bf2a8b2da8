/*
 * Declares the implementation of the dashboard's backend interface that works on the real
 * services, all of them passed in at construction. The controller reaches them through the base
 * class, which lets its tests put a fake in this place.
 */
#pragma once

#include "app/utils/security_helper.h"
#include "dashboard_backend.h"

// These classes appear here as references alone, so declaring them is enough; the source file
// includes their headers, because it calls into them.
class ApiService;
class ClashManager;
class ClashService;
class PathManager;
class ProxyManager;
class SecurityTrustDialog;

// The dashboard over the program's services.
class LiveDashboardBackend final : public DashboardBackend
{
public:
    LiveDashboardBackend(ClashService &clashService, ClashManager &clashManager, ProxyManager &proxyManager,
        ApiService &api, PathManager &paths, SecurityHelper &security, SecurityTrustDialog &trustDialog);

    [[nodiscard]] bool isCoreChannelInitialized() const override;
    QCoro::Task<bool> isCoreRunning() override;
    QCoro::Task<Probe> probeCore(std::chrono::milliseconds timeout) override;
    void setOnProcessExit(std::function<void()> handler) override;
    QCoro::Task<Json> getServiceStatusInfo() override;
    QCoro::Task<bool> isServiceAvailable() override;
    QCoro::Task<std::optional<Json>> getTrafficInfo() override;
    QCoro::Task<std::optional<Json>> getTotalTrafficInfo() override;
    [[nodiscard]] Json getSystemProxy() const override;
    QCoro::Task<UserModel> fetchUserInfo() override;
    [[nodiscard]] QString clashCorePath() const override;
    QCoro::Task<bool> checkProgramAccessible(QString path) override;
    QCoro::Task<QStringList> detectSecuritySoftware() override;
    QCoro::Task<bool> showTrustDialog(QStringList detected) override;

private:
    // None of these is owned: whoever builds the backend must keep all seven alive longer than it.
    // Reference members also rule out assigning one backend to another.
    ClashService &m_clashService;
    ClashManager &m_clashManager;
    ProxyManager &m_proxyManager;
    ApiService &m_api;
    PathManager &m_paths;
    SecurityHelper &m_security;
    SecurityTrustDialog &m_trustDialog;
};
