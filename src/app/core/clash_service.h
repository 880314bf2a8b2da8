#pragma once

#include "app/models/action.h"
#include "app/models/action_frame_reader.h"
#include "clock.h"
#include "completion.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class AppLogger;
class PathManager;
class ProcessManager;

struct ClashServiceOptions {
    // Empty: the core installed with the program (PathManager::getClashCorePath).
    QString coreExecutablePath;
    // The loopback port to listen on; 0 lets the system pick a free one, as the program does.
    quint16 listenPort = 0;
    // Which connections count as the core's. Any local program can reach a loopback port, so
    // the program takes only the one opened by the core process it started; private instances
    // (tests with a relay or a socket in the core's place) may take any.
    enum class Peers { anyLocalProgram, coreProcessOnly };
    Peers peers = Peers::anyLocalProgram;
};

// The client's end of the control channel to the core. It owns a loopback server socket
// (bound as soon as the service exists), starts the core with that port, accepts the one
// connection the core makes back and exchanges newline-framed JSON with it: actions with an
// id, replies with the same id, and events the core pushes by itself (messageReceived).
//
// Everything runs on the UI event loop. Sends are ordered by a write lock, at most three are
// in flight and the rest wait in a FIFO queue; identical concurrent requests share one
// message on the wire. Failures never escape invokeAction: they come back as error results.
class ClashService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultActionTimeout { 10000 };
    static constexpr int kMaxInFlightSends = 3;
    // How late a reply time-out may fire at most.
    static constexpr std::chrono::milliseconds kReplySweepStep { 100 };

    using SocketReadyCallback = std::function<QCoro::Task<>()>;
    using StartedCallback = std::function<QCoro::Task<>()>;
    using ProcessExitHandler = std::function<void()>;

    ClashService(AppLogger &logger, PathManager &paths, ProcessManager &processManager, Clock &clock = Clock::system(),
        ClashServiceOptions options = {}, QObject *parent = nullptr);
    ~ClashService() override;

    static ClashService &getInstance();

    // True from a successful core start until shutdown or a failed start. A core that dies
    // leaves it true; isCoreRunning tells.
    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    // The bound loopback port, once bound.
    [[nodiscard]] std::optional<quint16> serverPort() const;

    // Starts the core with `logLevel` and initialises it with `homeDirectory`.
    QCoro::Task<bool> startup(QString homeDirectory, int logLevel);
    // Waits until the server socket is ready, then starts `onSocketReady` without waiting.
    QCoro::Task<bool> initialize(SocketReadyCallback onSocketReady = {});
    QCoro::Task<bool> preload();
    // Launches the core; `onStarted` runs (not awaited) once it is up.
    QCoro::Task<bool> start(int logLevel, StartedCallback onStarted = {});
    QCoro::Task<bool> initCore(QString homeDirectory);
    // Asks the core to end, stops its process and resets the channel. The server stays bound.
    QCoro::Task<> shutdown();
    QCoro::Task<bool> isCoreRunning();

    // Never throws: errors come back as error results.
    QCoro::Task<ActionResult> invokeAction(ActionMethod method, std::optional<QString> data = std::nullopt,
        std::chrono::milliseconds timeout = kDefaultActionTimeout);
    // Writes one framed message. Throws std::runtime_error on failure. `caller` names the
    // operation that asked, for the log.
    QCoro::Task<> sendMessage(QString text, QString caller = QStringLiteral("Unknown"));

    // Drops the connection so the core connects again.
    void resetConnection();
    // The same, and also fails every send waiting for the write lock.
    void forceResetConnection();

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

    // State the tests and the status screens look at.
    [[nodiscard]] int inFlightSendCount() const { return m_inFlight; }
    [[nodiscard]] std::size_t queuedSendCount() const { return m_sendQueue.size(); }
    [[nodiscard]] bool isConnected() const { return m_connected && m_connection; }
    [[nodiscard]] qsizetype receiveBufferSize() const { return m_receiver.bufferSize(); }
    [[nodiscard]] std::size_t pendingRequestCount() const { return m_pending.size(); }

    // One send waiting in the queue, and one request on the wire that others may join.
    struct QueuedSend {
        QString text;
        QString caller;
        DoneSlot outcome;
    };
    struct InFlightRequest {
        QString id;
        Completion<ActionResult> result;
    };

Q_SIGNALS:
    // Every decoded incoming message whose method is known: replies and pushed events.
    void messageReceived(const Json &message);

private:
    // Server socket and connections.
    void bindServer();
    QCoro::Task<> retryServerLater();
    void onNewConnection();
    [[nodiscard]] bool isCorePeer(const QTcpSocket &socket) const;
    void adoptConnection(QTcpSocket *socket);
    void onConnectionLost(QTcpSocket *socket);
    void closeCurrentConnection();
    void dropConnectionQuietly();
    void renewSatisfiedConnectionWaiter();
    QCoro::Task<QPointer<QTcpSocket>> awaitConnection();

    // Receiving.
    void onBytes(const QByteArray &chunk);
    void handleMessage(const QString &text);

    // Sending.
    QCoro::Task<> sendNow(QString text, QString caller);
    void startDrain();
    QCoro::Task<> drainQueue(quint64 generation);
    QCoro::Task<> runQueued(QueuedSend send);
    QCoro::Task<> acquireWriteLock();
    void releaseWriteLock();
    QCoro::Task<> writeAndFlush(QPointer<QTcpSocket> socket, QByteArray bytes);

    // Start-up steps.
    QCoro::Task<> reconnectServer();
    SocketReadyCallback socketReadyStep(Completion<bool> result, QString homeDirectory, int logLevel);
    StartedCallback startedStep(Completion<bool> result, QString homeDirectory);
    std::function<void(int)> exitHandler();
    QCoro::Task<> startOnSocketReady(Completion<bool> result, QString homeDirectory, int logLevel);
    QCoro::Task<> initCoreWhenStarted(Completion<bool> result, QString homeDirectory);
    void onCoreExited(int exitCode);
    void resetChannelState();

    void forgetRequest(const QString &key, const QString &id);
    QCoro::Task<std::optional<ActionResult>> awaitReply(
        Completion<ActionResult> reply, std::chrono::milliseconds timeout);
    QCoro::Task<> forwardReply(Completion<ActionResult> reply, Completion<std::optional<ActionResult>> outcome);
    QCoro::Task<> sweepReplyDeadlines();
    [[nodiscard]] static QString requestKey(ActionMethod method, const std::optional<QString> &data);
    [[nodiscard]] QString coreExecutablePath() const;

    AppLogger &m_logger;
    PathManager &m_paths;
    ProcessManager &m_processManager;
    Clock &m_clock;
    ClashServiceOptions m_options;

    bool m_initialized = false;
    QPointer<QTcpServer> m_server;
    Completion<quint16> m_serverReady;

    QPointer<QTcpSocket> m_connection;
    bool m_connected = false;
    Completion<QPointer<QTcpSocket>> m_connectionWaiter;

    bool m_resetting = false;
    // Bumped by shutdown, so that sends of an earlier generation neither count nor unlock.
    quint64 m_generation = 0;
    int m_inFlight = 0;
    std::deque<QueuedSend> m_sendQueue;
    bool m_draining = false;
    bool m_writeLocked = false;
    std::deque<DoneSlot> m_lockWaiters;

    ActionFrameReader m_receiver;
    std::map<QString, Completion<ActionResult>> m_pending;
    std::map<QString, InFlightRequest> m_inFlightRequests;
    std::map<QString, QDateTime> m_lastSend;
    struct ReplyDeadline {
        std::chrono::milliseconds remaining { 0 };
        Completion<std::optional<ActionResult>> outcome;
    };
    std::vector<ReplyDeadline> m_replyDeadlines;
    bool m_sweeping = false;

    ProcessExitHandler m_onProcessExit;
};
