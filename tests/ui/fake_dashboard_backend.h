/*
 * Answers the dashboard's calls from plain public fields, which a test sets beforehand and may
 * change between calls, since each is read when the call's body runs. Two of the answers are
 * queues, used up from the front, with a favourable default once they are empty. Counters and the
 * recorded port pairs tell the test afterwards what was asked for. The system-proxy recorder
 * shares no state with the back end: setting or clearing the proxy there leaves the back end's
 * `systemProxy` as it was.
 */
#pragma once

// The dashboard's back end and system proxy, scripted: what the controller and view tests
// build the real DashboardController over.

#include "app/base/completion.h"
#include "app/core/service_tasks/types/task_services.h"
#include "app/modules/dashboard/controllers/dashboard_backend.h"
#include "app/modules/dashboard/controllers/security_trust_dialog.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

class FakeDashboardBackend final : public DashboardBackend
{
public:
    bool channelInitialized = true;
    bool coreRunning = true;
    Json status = Json { { "isInitialized", true }, { "ports", { { "mixed", 10090 }, { "http", 10088 } } },
        { "connection", { { "connected", true } } } };
    bool available = true;
    std::optional<Json> traffic = Json { { "up", 2048 }, { "down", 1024 } };
    std::optional<Json> total = Json { { "up", 4096 }, { "down", 8192 } };
    Json systemProxy = Json { { "enabled", false } };
    std::optional<UserModel> user;
    // One answer per security check, taken from the front; an empty queue answers true. With
    // {false, true} the first check fails, the second passes, and so does each one after.
    std::deque<bool> accessible;
    QStringList detected;
    bool trustAnswer = false;
    int trustShown = 0;
    // Empty until setOnProcessExit stores a handler; a test calls it to play the core process
    // ending.
    std::function<void()> exitHandler;

    [[nodiscard]] bool isCoreChannelInitialized() const override { return channelInitialized; }
    QCoro::Task<bool> isCoreRunning() override { co_return coreRunning; }
    // Takes precedence over `probes` and leaves that queue untouched, so the scripted answers
    // resume once this is false again.
    bool probeThrows = false;
    // What each status probe finds; the core answers once these run out.
    std::deque<Probe> probes;
    int probesSent = 0;
    int accessChecks = 0;
    QCoro::Task<Probe> probeCore(std::chrono::milliseconds) override
    {
        // Counted before the throw, so failed probes are included.
        ++probesSent;
        if (probeThrows) {
            throw std::runtime_error("socket closed");
        }
        if (probes.empty()) {
            co_return Probe::answered;
        }
        const Probe probe = probes.front();
        probes.pop_front();
        co_return probe;
    }
    void setOnProcessExit(std::function<void()> handler) override { exitHandler = std::move(handler); }
    // Copies: QCoro moves from an lvalue that a coroutine returns.
    QCoro::Task<Json> getServiceStatusInfo() override { co_return Json(status); }
    QCoro::Task<bool> isServiceAvailable() override { co_return available; }
    QCoro::Task<std::optional<Json>> getTrafficInfo() override { co_return std::optional<Json>(traffic); }
    QCoro::Task<std::optional<Json>> getTotalTrafficInfo() override { co_return std::optional<Json>(total); }
    [[nodiscard]] Json getSystemProxy() const override { return systemProxy; }
    QCoro::Task<UserModel> fetchUserInfo() override
    {
        if (!user) {
            throw std::runtime_error("网络连接失败");
        }
        co_return UserModel(*user);
    }
    [[nodiscard]] QString clashCorePath() const override { return QStringLiteral("/nowhere/libclash-helper.exe"); }
    // Set: the security check waits until the test completes it.
    std::optional<Completion<bool>> accessGate;
    QCoro::Task<bool> checkProgramAccessible(QString) override
    {
        // Counted before the gate, so a test can see that a check has begun while it is still held
        // there.
        ++accessChecks;
        if (accessGate) {
            // The gate only sets the moment: its value is dropped and the result still comes from
            // `accessible`.
            const bool open = co_await *accessGate;
            (void)open;
        }
        if (accessible.empty()) {
            co_return true;
        }
        const bool answer = accessible.front();
        accessible.pop_front();
        co_return answer;
    }
    QCoro::Task<QStringList> detectSecuritySoftware() override { co_return QStringList(detected); }
    // With `trustDialog` set the dialog is really shown and answered by whoever presses it.
    SecurityTrustDialog *trustDialog = nullptr;
    QCoro::Task<bool> showTrustDialog(QStringList shown) override
    {
        ++trustShown;
        // With a real dialog the user's choice is returned and `trustAnswer` is ignored;
        // `trustShown` counts both ways.
        if (trustDialog) {
            const bool retry = co_await trustDialog->show(std::move(shown));
            co_return retry;
        }
        co_return trustAnswer;
    }
};

// Records the ports each system-proxy call received.
class RecordingSystemProxy final : public SystemProxyPort
{
public:
    // In call order, HTTP port first, then SOCKS.
    std::vector<std::pair<int, int>> sets;
    int clears = 0;
    QCoro::Task<bool> setSystemProxy(int httpPort, int socksPort) override
    {
        sets.emplace_back(httpPort, socksPort);
        co_return true;
    }
    QCoro::Task<bool> clearSystemProxy() override
    {
        ++clears;
        co_return true;
    }
};
