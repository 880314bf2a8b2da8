#pragma once

#include "app/base/clock.h"
#include "app/base/completion.h"
#include "app/models/action.h"
#include "app/models/action_frame_reader.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

class AppLogger;
class ProcessManager;

// Why a message could not be written. A socket failure or a time-out leaves the connection in
// doubt, so it is dropped and the core connects again; the other two are not the connection's fault.
enum class SendFailureKind {
    socket, // the connection is missing, broken or refused the bytes
    timeout, // no connection came, or the bytes did not drain, in time
    closed, // the channel was shut down while the send waited
    resetting, // a reset of the connection is under way
};

// What sendMessage throws: the kind decides what the caller does, the text is for the log.
class SendFailure : public std::runtime_error
{
public:
    SendFailure(SendFailureKind kind, const QString &text);
    [[nodiscard]] SendFailureKind kind() const { return m_kind; }
    [[nodiscard]] QString text() const { return QString::fromUtf8(what()); }
    // Whether the connection should be dropped after this failure.
    [[nodiscard]] bool leavesConnectionInDoubt() const
    {
        return m_kind == SendFailureKind::socket || m_kind == SendFailureKind::timeout;
    }

private:
    SendFailureKind m_kind;
};

// The loopback channel to the core. It owns the server socket (bound as soon as the channel
// exists), accepts the one connection the core makes back and exchanges newline-framed JSON
// with it: actions with an id, replies with the same id, and events the core pushes by itself
// (messageReceived).
//
// Everything runs on the UI event loop. Sends are ordered by a write lock, at most three are
// in flight and the rest wait in a FIFO queue; identical concurrent requests share one message
// on the wire; reply time-outs share one sweeper. The channel knows nothing of the core's
// process or lifecycle: ClashService drives it.
class CoreChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxInFlightSends = 3;
    // How late a reply time-out may fire at most.
    static constexpr std::chrono::milliseconds kReplySweepStep { 100 };

    // Which connections count as the core's. Any local program can reach a loopback port, so
    // the program takes only the one opened by the core process it started; private instances
    // (tests with a relay or a socket in the core's place) may take any.
    enum class Peers { anyLocalProgram, coreProcessOnly };

    struct Options {
        // The loopback port to listen on; 0 lets the system pick a free one, as the program does.
        quint16 listenPort = 0;
        Peers peers = Peers::anyLocalProgram;
    };

    CoreChannel(
        AppLogger &logger, ProcessManager &processManager, Clock &clock, Options options, QObject *parent = nullptr);
    ~CoreChannel() override;

    // The bound loopback port, once bound.
    [[nodiscard]] std::optional<quint16> serverPort() const;
    // The bound port, once the server listens; throws when binding failed (a retry follows).
    QCoro::Task<quint16> awaitServerPort();
    // Binds again when the server is not ready yet (after a failed bind or a lost wait).
    void rebindIfNotReady();

    // Sends one action and waits up to `timeout` for its reply. Never throws: failures come
    // back as error results. An identical request already on the wire is joined, not repeated.
    QCoro::Task<ActionResult> request(
        ActionMethod method, std::optional<QString> data, std::chrono::milliseconds timeout);
    // Writes one framed message. Throws SendFailure. `caller` names the operation that asked,
    // for the log.
    QCoro::Task<> sendMessage(QString text, QString caller);

    // Drops the connection so the core connects again.
    void resetConnection();
    // The same, and also fails every send waiting for the write lock.
    void forceResetConnection();
    // Closes the core's connection on purpose (shutdown).
    void closeConnection();
    // Forgets every request, send and buffered byte; sends still waiting are told "closed".
    // The server stays bound.
    void reset();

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

    // Replies.
    void forgetRequest(const QString &key, const QString &id);
    QCoro::Task<std::optional<ActionResult>> awaitReply(
        Completion<ActionResult> reply, std::chrono::milliseconds timeout);
    QCoro::Task<> forwardReply(Completion<ActionResult> reply, Completion<std::optional<ActionResult>> outcome);
    QCoro::Task<> sweepReplyDeadlines();
    [[nodiscard]] static QString requestKey(ActionMethod method, const std::optional<QString> &data);

    AppLogger &m_logger;
    ProcessManager &m_processManager;
    Clock &m_clock;
    Options m_options;

    QPointer<QTcpServer> m_server;
    Completion<quint16> m_serverReady;

    QPointer<QTcpSocket> m_connection;
    bool m_connected = false;
    Completion<QPointer<QTcpSocket>> m_connectionWaiter;

    bool m_resetting = false;
    // Bumped by reset, so that sends of an earlier generation neither count nor unlock.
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
};
