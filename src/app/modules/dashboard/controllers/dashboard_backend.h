#pragma once

#include "app/models/json.h"
#include "app/models/user_model.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// What the dashboard reads and asks outside its task queue: the core link and the core
// manager's status and traffic, the machine's system proxy, the account's user record, the
// security check with its trust dialog. The program wires the real services
// (LiveDashboardBackend); controller tests script each answer.
class DashboardBackend
{
public:
    virtual ~DashboardBackend() = default;

    // What became of one status request to the core.
    enum class Probe {
        answered, // the core replied in time (whatever it replied)
        unanswered, // the request went out and no reply came back in time
        notSent, // nothing was asked (the channel's rate limit, no channel): tells nothing
    };

    // The core link: whether it was set up, whether the core process lives, and one request
    // that the core answers when it is usable (the answer itself does not matter).
    [[nodiscard]] virtual bool isCoreChannelInitialized() const = 0;
    virtual QCoro::Task<bool> isCoreRunning() = 0;
    virtual QCoro::Task<Probe> probeCore(std::chrono::milliseconds timeout) = 0;
    // Called when the core process ends with a non-zero exit code.
    virtual void setOnProcessExit(std::function<void()> handler) = 0;

    // The core manager's service status map ("isInitialized", "ports", "connection").
    virtual QCoro::Task<Json> getServiceStatusInfo() = 0;
    virtual QCoro::Task<bool> isServiceAvailable() = 0;
    // {"up", "down"}, or none while the core does not answer.
    virtual QCoro::Task<std::optional<Json>> getTrafficInfo() = 0;
    virtual QCoro::Task<std::optional<Json>> getTotalTrafficInfo() = 0;

    // The machine's system proxy as it is now: a map with the bool "enabled".
    [[nodiscard]] virtual Json getSystemProxy() const = 0;

    // The signed-in user's record; throws on failure.
    virtual QCoro::Task<UserModel> fetchUserInfo() = 0;

    // The security check before a start.
    [[nodiscard]] virtual QString clashCorePath() const = 0;
    virtual QCoro::Task<bool> checkProgramAccessible(QString path) = 0;
    virtual QCoro::Task<QStringList> detectSecuritySoftware() = 0;
    // Shows the trust dialog; true when the user chose to retry.
    virtual QCoro::Task<bool> showTrustDialog(QStringList detected) = 0;
};
