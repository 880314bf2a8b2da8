#pragma once

#include "task_services.h"

class ApiService;
class ClashManager;
class ClashService;
class ProxyManager;

// The tasks' views onto the real services. The program's composition root builds one of each
// over its services and hands them on with the screens' services; tests wire them to private
// ones.
class LiveCoreManager final : public CoreManagerPort
{
public:
    explicit LiveCoreManager(ClashManager &manager);
    QCoro::Task<bool> updateConfig(bool tunMode, bool patch) override;
    QCoro::Task<bool> isServiceAvailable() override;
    QCoro::Task<> initialize() override;
    QCoro::Task<bool> startClash() override;
    QCoro::Task<bool> stopClash() override;
    QCoro::Task<bool> restartClash(bool tunMode) override;
    QCoro::Task<bool> switchMode(QString mode, bool tunMode) override;
    QCoro::Task<Json> getServiceStatusInfo() override;
    QCoro::Task<bool> resetTrafficStats() override;
    QCoro::Task<bool> isRunning() override;
    [[nodiscard]] QString errorMessage() const override;
    void setTunMode(bool enabled) override;
    QCoro::Task<bool> isRunningAsAdmin() override;
    QCoro::Task<bool> runAsAdministrator() override;

private:
    ClashManager &m_manager;
};

class LiveCoreChannel final : public CoreChannelPort
{
public:
    explicit LiveCoreChannel(ClashService &service);
    QCoro::Task<> shutdown() override;
    QCoro::Task<bool> initialize() override;

private:
    ClashService &m_service;
};

class LiveSystemProxy final : public SystemProxyPort
{
public:
    explicit LiveSystemProxy(ProxyManager &manager);
    QCoro::Task<bool> setSystemProxy(int httpPort, int socksPort) override;
    QCoro::Task<bool> clearSystemProxy() override;

private:
    ProxyManager &m_manager;
};

// An HTTP failure of the account request becomes an AuthRequestError, and the server's
// error answer the map the task reads.
class LiveAccount final : public AccountPort
{
public:
    explicit LiveAccount(ApiService &api);
    QCoro::Task<std::variant<NodeModel, Json>> fetchAuthUser() override;

private:
    ApiService &m_api;
};
