/*
 * Connects the dashboard's backend interface to the program's services by passing each call to an
 * object given at construction. Apart from probeCore, the methods that return a task are plain
 * functions handing back the service's own task, so they add no coroutine of their own. probeCore
 * awaits its request and folds the action result into one of three outcomes. Nothing is remembered
 * here between calls.
 */
#include "live_dashboard_backend.h"

#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/core/path_manager.h"
#include "app/services/api_service.h"
#include "app/utils/proxy_manager.h"
#include "security_trust_dialog.h"

LiveDashboardBackend::LiveDashboardBackend(ClashService &clashService, ClashManager &clashManager,
    ProxyManager &proxyManager, ApiService &api, PathManager &paths, SecurityHelper &security,
    SecurityTrustDialog &trustDialog)
    : m_clashService(clashService)
    , m_clashManager(clashManager)
    , m_proxyManager(proxyManager)
    , m_api(api)
    , m_paths(paths)
    , m_security(security)
    , m_trustDialog(trustDialog)
{
}

bool LiveDashboardBackend::isCoreChannelInitialized() const { return m_clashService.isInitialized(); }

QCoro::Task<bool> LiveDashboardBackend::isCoreRunning() { return m_clashService.isCoreRunning(); }

QCoro::Task<DashboardBackend::Probe> LiveDashboardBackend::probeCore(std::chrono::milliseconds timeout)
{
    // The request has no payload. As a local of this coroutine, the empty optional lives in its
    // frame until the await is over.
    std::optional<QString> noData;
    const ActionResult result = co_await m_clashService.invokeAction(ActionMethod::getIsRunning, noData, timeout);
    // The channel's own failures are error results; those made before a request existed
    // (rate limit, no channel) carry no id. One with an id is a request that went out and got
    // no reply in time, or could not be written to the core's connection.
    if (!result.isError()) {
        // The content of the reply is not looked at: a core that answers "not running" has still
        // answered.
        co_return Probe::answered;
    }
    // The distinction matters to the controller's count of silent probes: unanswered raises it,
    // while notSent neither raises nor clears it.
    co_return result.id.isEmpty() ? Probe::notSent : Probe::unanswered;
}

void LiveDashboardBackend::setOnProcessExit(std::function<void()> handler)
{
    m_clashService.setOnProcessExit(std::move(handler));
}

QCoro::Task<Json> LiveDashboardBackend::getServiceStatusInfo() { return m_clashManager.getServiceStatusInfo(); }

QCoro::Task<bool> LiveDashboardBackend::isServiceAvailable() { return m_clashManager.isServiceAvailable(); }

QCoro::Task<std::optional<Json>> LiveDashboardBackend::getTrafficInfo() { return m_clashManager.getTrafficInfo(); }

QCoro::Task<std::optional<Json>> LiveDashboardBackend::getTotalTrafficInfo()
{
    return m_clashManager.getTotalTrafficInfo();
}

Json LiveDashboardBackend::getSystemProxy() const { return m_proxyManager.getSystemProxy(); }

QCoro::Task<UserModel> LiveDashboardBackend::fetchUserInfo() { return m_api.fetchUserInfo(); }

QString LiveDashboardBackend::clashCorePath() const { return m_paths.getClashCorePath(); }

QCoro::Task<bool> LiveDashboardBackend::checkProgramAccessible(QString path)
{
    return m_security.checkProgramAccessible(std::move(path));
}

QCoro::Task<QStringList> LiveDashboardBackend::detectSecuritySoftware() { return m_security.detectSecuritySoftware(); }

QCoro::Task<bool> LiveDashboardBackend::showTrustDialog(QStringList detected)
{
    // show is a coroutine taking its list by value, so the moved list lives in that coroutine's
    // frame after this function has returned.
    return m_trustDialog.show(std::move(detected));
}
