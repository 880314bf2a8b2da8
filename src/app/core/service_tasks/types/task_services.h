#pragma once

#include "app/models/json.h"
#include "app/models/node_model.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <variant>

class AppConfigManager;
class AppLogger;
class Clock;

// The narrow views of the services that the tasks drive. The tasks see only these, so each
// can run against the real services or against a fake that scripts a failure.

// The core manager: configuration, start, stop, restart, mode, status, elevation.
class CoreManagerPort
{
public:
    virtual ~CoreManagerPort() = default;
    virtual QCoro::Task<bool> updateConfig(bool tunMode, bool patch) = 0;
    virtual QCoro::Task<bool> isServiceAvailable() = 0;
    // Re-establishes the core link; may throw.
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<bool> startClash() = 0;
    virtual QCoro::Task<bool> stopClash() = 0;
    virtual QCoro::Task<bool> restartClash(bool tunMode) = 0;
    virtual QCoro::Task<bool> switchMode(QString mode, bool tunMode) = 0;
    // A map whose "ports" entry maps "mixed" and "http" to their listening ports.
    virtual QCoro::Task<Json> getServiceStatusInfo() = 0;
    virtual QCoro::Task<bool> resetTrafficStats() = 0;
    virtual QCoro::Task<bool> isRunning() = 0;
    [[nodiscard]] virtual QString errorMessage() const = 0;
    virtual void setTunMode(bool enabled) = 0;
    virtual QCoro::Task<bool> isRunningAsAdmin() = 0;
    virtual QCoro::Task<bool> runAsAdministrator() = 0;
};

// The socket channel to the core, for the hard reset of the last restart attempt.
class CoreChannelPort
{
public:
    virtual ~CoreChannelPort() = default;
    virtual QCoro::Task<> shutdown() = 0;
    virtual QCoro::Task<bool> initialize() = 0;
};

class SystemProxyPort
{
public:
    virtual ~SystemProxyPort() = default;
    virtual QCoro::Task<bool> setSystemProxy(int httpPort, int socksPort) = 0;
    virtual QCoro::Task<bool> clearSystemProxy() = 0;
};

// The account server's answer about the user's node: the node, or an error map with
// "errorMsg" and "errorCode". An HTTP failure arrives as an AuthRequestError.
class AccountPort
{
public:
    virtual ~AccountPort() = default;
    virtual QCoro::Task<std::variant<NodeModel, Json>> fetchAuthUser() = 0;
};

// An account request that failed over HTTP, with the server's status code when it gave one.
class AuthRequestError : public std::runtime_error
{
public:
    AuthRequestError(const QString &message, std::optional<int> statusCode)
        : std::runtime_error(message.toStdString())
        , m_statusCode(statusCode)
    {
    }
    [[nodiscard]] std::optional<int> statusCode() const { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};

// Everything a task may touch; each task is handed it by whoever builds the task.
struct TaskServices {
    CoreManagerPort &coreManager;
    CoreChannelPort &coreChannel;
    SystemProxyPort &systemProxy;
    AccountPort &account;
    AppConfigManager &configManager;
    Clock &clock;
    AppLogger &logger;
};
