#include "live_task_services.h"

#include "app/base/clock.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/network/http_exception.h"
#include "app/services/api_service.h"
#include "app/utils/proxy_manager.h"

LiveCoreManager::LiveCoreManager(ClashManager &manager)
    : m_manager(manager)
{
}

QCoro::Task<bool> LiveCoreManager::updateConfig(bool tunMode, bool patch)
{
    return m_manager.updateConfig(tunMode, patch);
}
QCoro::Task<bool> LiveCoreManager::isServiceAvailable() { return m_manager.isServiceAvailable(); }
QCoro::Task<> LiveCoreManager::initialize() { return m_manager.initialize(); }
QCoro::Task<bool> LiveCoreManager::startClash() { return m_manager.startClash(); }
QCoro::Task<bool> LiveCoreManager::stopClash() { return m_manager.stopClash(); }
QCoro::Task<bool> LiveCoreManager::restartClash(bool tunMode) { return m_manager.restartClash(tunMode); }
QCoro::Task<bool> LiveCoreManager::switchMode(QString mode, bool tunMode)
{
    return m_manager.switchMode(std::move(mode), tunMode);
}
QCoro::Task<Json> LiveCoreManager::getServiceStatusInfo() { return m_manager.getServiceStatusInfo(); }
QCoro::Task<bool> LiveCoreManager::resetTrafficStats() { return m_manager.resetTrafficStats(); }

// The manager answers this with a plain value, so co_return wraps it in the task the port demands.
QCoro::Task<bool> LiveCoreManager::isRunning() { co_return m_manager.isRunning(); }

QString LiveCoreManager::errorMessage() const { return m_manager.errorMessage(); }
void LiveCoreManager::setTunMode(bool enabled) { m_manager.setTunMode(enabled); }
QCoro::Task<bool> LiveCoreManager::isRunningAsAdmin() { return m_manager.isRunningAsAdmin(); }
QCoro::Task<bool> LiveCoreManager::runAsAdministrator() { return m_manager.runAsAdministrator(); }

LiveCoreChannel::LiveCoreChannel(ClashService &service)
    : m_service(service)
{
}

QCoro::Task<> LiveCoreChannel::shutdown() { return m_service.shutdown(); }
QCoro::Task<bool> LiveCoreChannel::initialize() { return m_service.initialize(); }

LiveSystemProxy::LiveSystemProxy(ProxyManager &manager)
    : m_manager(manager)
{
}

QCoro::Task<bool> LiveSystemProxy::setSystemProxy(int httpPort, int socksPort)
{
    return m_manager.setSystemProxy(httpPort, socksPort);
}
QCoro::Task<bool> LiveSystemProxy::clearSystemProxy() { return m_manager.clearSystemProxy(); }

LiveAccount::LiveAccount(ApiService &api)
    : m_api(api)
{
}

// Failures leave by two routes: an HTTP failure is thrown, while an error answer from the server
// is returned as a map. Callers have to handle both.
QCoro::Task<std::variant<NodeModel, Json>> LiveAccount::fetchAuthUser()
{
    // Declared outside the try so that it is still in scope for the unpacking below.
    AuthUserResult answer;
    try {
        answer = co_await m_api.fetchAuthUser();
    } catch (const HttpException &error) {
        // Keeps the message and status code but swaps the type, so tasks need not know the network
        // layer's exception. Exceptions of other types pass through untouched.
        throw AuthRequestError(error.message(), error.statusCode());
    }
    // get_if yields null when the variant holds something else. The error must be taken out first,
    // since std::get<NodeModel> below would throw std::bad_variant_access on it.
    if (const auto *failure = std::get_if<AuthUserError>(&answer)) {
        co_return Json { { "errorMsg", json::str(failure->errorMsg) }, { "errorCode", failure->errorCode } };
    }
    co_return std::get<NodeModel>(answer);
}
