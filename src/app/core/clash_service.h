#pragma once

#include "app/base/clock.h"
#include "app/base/completion.h"
#include "app/models/action.h"
#include "core_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLogger;
class PathManager;
class ProcessManager;

struct ClashServiceOptions {
    // Empty: the core installed with the program (PathManager::getClashCorePath).
    QString coreExecutablePath;
    // The loopback port of the channel; 0 lets the system pick a free one, as the program does.
    quint16 listenPort = 0;
    using Peers = CoreChannel::Peers;
    Peers peers = Peers::anyLocalProgram;
};

// The core's lifecycle: starts the core with the channel's port, initialises it, shuts it down
// and watches its exit; and the typed wrappers of the actions the program uses. The messages
// themselves travel through the CoreChannel it owns.
class ClashService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultActionTimeout { 10000 };

    using SocketReadyCallback = std::function<QCoro::Task<>()>;
    using StartedCallback = std::function<QCoro::Task<>()>;
    using ProcessExitHandler = std::function<void()>;

    ClashService(AppLogger &logger, PathManager &paths, ProcessManager &processManager, Clock &clock = Clock::system(),
        ClashServiceOptions options = {}, QObject *parent = nullptr);
    ~ClashService() override;

    static ClashService &getInstance();

    [[nodiscard]] CoreChannel &channel() { return *m_channel; }

    // True from a successful core start until shutdown or a failed start. A core that dies
    // leaves it true; isCoreRunning tells.
    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    // The bound loopback port, once bound.
    [[nodiscard]] std::optional<quint16> serverPort() const { return m_channel->serverPort(); }

    // Starts the core with `logLevel` and initialises it with `homeDirectory`. A start-up
    // while another is under way waits for that one and gives its answer.
    QCoro::Task<bool> startup(QString homeDirectory, int logLevel);
    // Waits until the server socket is ready, then starts `onSocketReady` without waiting.
    QCoro::Task<bool> initialize(SocketReadyCallback onSocketReady = {});
    QCoro::Task<bool> preload();
    // Launches the core; `onStarted` runs (not awaited) once it is up.
    QCoro::Task<bool> start(int logLevel, StartedCallback onStarted = {});
    QCoro::Task<bool> initCore(QString homeDirectory);
    // Asks the core to end, stops its process and resets the channel. The server stays bound.
    // Before the channel is initialised it stops the core the process table knows, and a
    // launch still under way stops its core when it completes.
    QCoro::Task<> shutdown();
    QCoro::Task<bool> isCoreRunning();

    // Never throws: errors come back as error results.
    QCoro::Task<ActionResult> invokeAction(ActionMethod method, std::optional<QString> data = std::nullopt,
        std::chrono::milliseconds timeout = kDefaultActionTimeout);
    // Writes one framed message. Throws SendFailure. `caller` names the operation that asked,
    // for the log.
    QCoro::Task<> sendMessage(QString text, QString caller = QStringLiteral("Unknown"));

    // Drops the connection so the core connects again.
    void resetConnection() { m_channel->resetConnection(); }
    // The same, and also fails every send waiting for the write lock.
    void forceResetConnection() { m_channel->forceResetConnection(); }

    // Runs when the core ends with a non-zero exit code (an unexpected exit).
    void setOnProcessExit(ProcessExitHandler handler) { m_onProcessExit = std::move(handler); }

    // The typed wrappers of the actions the program uses.
    QCoro::Task<bool> getIsInit();
    QCoro::Task<bool> forceGc();
    // "" on success, else the error text.
    QCoro::Task<QString> updateConfig(QString requestJson);
    QCoro::Task<QString> getProfile(QString profileId);
    // "" on success, else the error text.
    QCoro::Task<QString> changeProxy(QString groupName, QString proxyName);
    // JSON object with integer "up" and "down": bytes per second.
    QCoro::Task<QString> getTraffic();
    // JSON object with integer "up" and "down": bytes since the last reset.
    QCoro::Task<QString> getTotalTraffic();
    QCoro::Task<bool> resetTraffic();
    // JSON object with integer "value", the delay in milliseconds. `testUrl` is what the core
    // fetches through the proxy.
    QCoro::Task<QString> asyncTestDelay(QString proxyName, QString testUrl);
    QCoro::Task<QString> getConnections();
    QCoro::Task<bool> closeConnections();
    QCoro::Task<bool> closeConnection(QString connectionId);
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();

Q_SIGNALS:
    // Every decoded incoming message whose method is known: replies and pushed events.
    void messageReceived(const Json &message);

private:
    // Start-up steps.
    QCoro::Task<bool> startupOnce(QString homeDirectory, int logLevel);
    QCoro::Task<> stopUntrackedCore();
    QCoro::Task<> reconnectServer();
    SocketReadyCallback socketReadyStep(Completion<bool> result, QString homeDirectory, int logLevel);
    StartedCallback startedStep(Completion<bool> result, QString homeDirectory);
    std::function<void(int)> exitHandler();
    QCoro::Task<> startOnSocketReady(Completion<bool> result, QString homeDirectory, int logLevel);
    QCoro::Task<> initCoreWhenStarted(Completion<bool> result, QString homeDirectory);
    void onCoreExited(int exitCode);
    void resetChannelState();
    [[nodiscard]] QString coreExecutablePath() const;

    AppLogger &m_logger;
    PathManager &m_paths;
    ProcessManager &m_processManager;
    Clock &m_clock;
    ClashServiceOptions m_options;
    CoreChannel *m_channel;

    bool m_initialized = false;
    ProcessExitHandler m_onProcessExit;
    // The answer of the start-up under way, for the start-ups that overlap it.
    std::optional<Completion<bool>> m_startupInFlight;
    // Set on the launch under way once nobody waits for it any more (its time-out passed,
    // or shutdown came first): it then stops the core it started.
    std::shared_ptr<bool> m_launchAbandoned;
    // The PID of the core the last successful start took (0: none), for a launch that was
    // abandoned by one start and taken by another.
    std::shared_ptr<qint64> m_adoptedPid = std::make_shared<qint64>(0);
};
