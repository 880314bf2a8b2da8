/*
 * Runs the loopback TCP server that the core process connects to, sends it actions and matches its
 * replies by id. A request registers a reply slot and goes through sendMessage, directly or by a
 * queue, to sendNow, which takes the write lock, waits for a connection and writes one line.
 * Incoming bytes pass through onBytes to handleMessage, which completes the slot. Completing a
 * slot resumes its waiter at once, so the order of state changes around it matters. Waits can
 * outlive the channel, hence the QPointer checks after them; sends and the queue drain also
 * compare m_generation, which reset() raises to disown work begun earlier.
 */
#include "core_channel.h"

#include "app/base/async.h"
#include "app/utils/process_manager.h"
#include "app_logger.h"

#include <QHostAddress>
#include <QUuid>

using namespace std::chrono_literals;

namespace
{
constexpr auto kServerRetryDelay = 3s;
constexpr auto kConnectionWaitTimeout = 2s;
constexpr auto kFlushTimeout = 1s;
// Applies only to the two status queries, per request key, counted from when the last one was
// registered.
constexpr auto kRateLimitWindow = 1000ms;
// Gap between queued sends: with free send slots, five waiting messages start at about 0, 50, 100,
// 150 and 200 ms.
constexpr auto kDrainStep = 50ms;
// Wait before the drain looks again while the send slots are taken; a finished send does not wake
// it.
constexpr auto kDrainRetry = 100ms;

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Turns a slot into a task, the form async::withTimeout is given. The slot is taken by value so
// the coroutine frame keeps its own handle, even when the member it came from is replaced.
template <typename T> QCoro::Task<T> awaitSlot(Completion<T> slot) { co_return co_await slot; }

// The compiler we build with miscopies brace-initialised records inside coroutines (it
// skipped a QString's reference count), so coroutines build them through these functions.
CoreChannel::InFlightRequest inFlightRequest(const QString &id, const Completion<ActionResult> &result)
{
    CoreChannel::InFlightRequest request;
    request.id = id;
    request.result = result;
    return request;
}

QString encodeAction(ActionMethod method, const std::optional<QString> &data, const QString &id)
{
    return Action { method, data, id }.toJsonText();
}

// Sets only method and id, leaving the other fields at their defaults; request() returns this when
// getIsInit gets no answer.
ActionResult unansweredResult(ActionMethod method, const QString &id)
{
    ActionResult result;
    result.method = method;
    result.id = id;
    return result;
}

CoreChannel::QueuedSend queuedSend(const QString &text, const QString &caller, const DoneSlot &outcome)
{
    CoreChannel::QueuedSend send;
    send.text = text;
    send.caller = caller;
    send.outcome = outcome;
    return send;
}

// An exception_ptr lets one failure be handed to several waiting slots, as reset() does.
std::exception_ptr sendFailure(SendFailureKind kind, const QString &text)
{
    return std::make_exception_ptr(SendFailure(kind, text));
}
} // namespace

SendFailure::SendFailure(SendFailureKind kind, const QString &text)
    : std::runtime_error(text.toStdString())
    , m_kind(kind)
{
}

// A failed bind does not make construction fail: bindServer logs it, fails m_serverReady and
// schedules another attempt.
CoreChannel::CoreChannel(
    AppLogger &logger, ProcessManager &processManager, Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
    , m_processManager(processManager)
    , m_clock(clock)
    , m_options(options)
{
    // Bound at once, so the port is ready by the time start-up wants to launch the core.
    bindServer();
}

CoreChannel::~CoreChannel() = default;

// Empty until a bind has succeeded; retryServerLater also uses this to see whether a server is
// already listening.
std::optional<quint16> CoreChannel::serverPort() const
{
    if (!m_server || !m_server->isListening()) {
        return std::nullopt;
    }
    return m_server->serverPort();
}

// The caller waits for the bind attempt that is current now. If that attempt fails, the exception
// arrives here, and the later retry completes a new slot this caller does not see.
QCoro::Task<quint16> CoreChannel::awaitServerPort() { co_return co_await awaitSlot(m_serverReady); }

void CoreChannel::rebindIfNotReady()
{
    if (!m_serverReady.isCompleted()) {
        m_serverReady = {};
        bindServer();
    }
}

// ---- Server socket and connections ----

void CoreChannel::bindServer()
{
    try {
        // A server that already listens is kept; only the slot, which may have just been renewed,
        // needs its port.
        if (m_server && m_server->isListening()) {
            m_serverReady.complete(m_server->serverPort());
            return;
        }
        // Kept in a local until listen() succeeds, so m_server is never set to a server that
        // failed to bind.
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, m_options.listenPort)) {
            // Read before the delete, since the text comes from the server object.
            const QString reason = server->errorString();
            delete server;
            m_logger.error(QStringLiteral("绑定服务器Socket失败: %1").arg(reason));
            m_serverReady.fail(std::make_exception_ptr(std::runtime_error(reason.toStdString())));
            async::startDetached(retryServerLater(), QStringLiteral("服务器Socket错误"));
            return;
        }
        m_server = server;
        connect(server, &QTcpServer::newConnection, this, &CoreChannel::onNewConnection);
        m_logger.info(QStringLiteral("服务器Socket绑定成功，使用端口: %1").arg(server->serverPort()));
        m_serverReady.complete(server->serverPort());
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("服务器Socket错误: %1\n%2").arg(errorText(error), QString()));
    }
}

// A failed bind starts this again through bindServer, so attempts repeat about three seconds apart
// until one succeeds or the channel is gone. The wait does nothing if someone else bound the
// server meanwhile.
QCoro::Task<> CoreChannel::retryServerLater()
{
    QPointer<CoreChannel> self(this);
    co_await m_clock.sleep(kServerRetryDelay);
    if (!self || serverPort()) {
        co_return;
    }
    m_logger.warning(QStringLiteral("尝试重新初始化服务器Socket"));
    // The old slot has already failed; callers from now on need one that this attempt can
    // complete.
    m_serverReady = {};
    bindServer();
}

void CoreChannel::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied. If
    // more than one is accepted, the last stays, because adoptConnection closes its predecessor.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket) {
            continue;
        }
        // Checked before adoptConnection, so a refused socket leaves the current connection
        // untouched.
        if (!isCorePeer(*socket)) {
            m_logger.warning(QStringLiteral("拒绝非核心进程的Socket连接，来源端口: %1").arg(socket->peerPort()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        adoptConnection(socket);
    }
}

bool CoreChannel::isCorePeer(const QTcpSocket &socket) const
{
    // Whoever holds the connection reads every action (configurations with their passwords)
    // and answers for the core, so it must be the core we started, not any local program.
    if (m_options.peers == Peers::anyLocalProgram) {
        return true;
    }
    // The ports are as seen from our end: first the one the peer connects from, then the one we
    // listen on.
    return m_processManager.isChildConnection(socket.peerPort(), socket.localPort());
}

void CoreChannel::adoptConnection(QTcpSocket *socket)
{
    closeConnection();
    m_connection = socket;
    m_connected = true;

    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // Bytes of a socket that is no longer the current one must not mix with its successor's in
        // m_receiver.
        if (socket == m_connection) {
            onBytes(socket->readAll());
        }
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // The peer closing is an ordinary end, reported by "disconnected" right after.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            return;
        }
        m_logger.error(QStringLiteral("Socket错误: %1").arg(socket->errorString()));
        onConnectionLost(socket);
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        m_logger.info(QStringLiteral("Socket连接已关闭"));
        onConnectionLost(socket);
    });

    // Handed over last: a send waiting for it writes at once.
    if (m_connectionWaiter.isCompleted()) {
        m_logger.info(QStringLiteral("客户端Socket重新连接成功"));
        m_connectionWaiter = {};
    } else {
        m_logger.info(QStringLiteral("客户端Socket连接成功"));
    }
    m_connectionWaiter.complete(QPointer<QTcpSocket>(socket));
}

void CoreChannel::onConnectionLost(QTcpSocket *socket)
{
    // Cutting the handlers first means an error followed by "disconnected" is handled once. The
    // deletion is deferred because this runs inside one of the socket's own signals.
    disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    // A connection that was already replaced must not clear its successor.
    if (socket != m_connection) {
        return;
    }
    m_connection = nullptr;
    m_connected = false;
    // Without a new slot, the next send would be handed the socket that has just been lost.
    renewSatisfiedConnectionWaiter();
}

void CoreChannel::closeConnection()
{
    if (QTcpSocket *socket = m_connection) {
        // Cleared and disconnected before close(), which can emit "disconnected": onConnectionLost
        // must not run for a socket we close ourselves.
        m_connection = nullptr;
        try {
            disconnect(socket, nullptr, this, nullptr);
            socket->close();
            socket->deleteLater();
            m_logger.info(QStringLiteral("已关闭现有Socket连接"));
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("关闭Socket失败: %1").arg(errorText(error)));
        }
    }
    m_connected = false;
    renewSatisfiedConnectionWaiter();
}

// Unlike closeConnection, this aborts, throwing away unsent bytes, and does not renew the
// connection waiter; callers do that themselves.
void CoreChannel::dropConnectionQuietly()
{
    m_connected = false;
    if (QTcpSocket *socket = m_connection) {
        m_connection = nullptr;
        // Removes every handler bound to this object, including those a running writeAndFlush has
        // placed on the socket; its wait then ends by kFlushTimeout.
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

// A completed slot holds a past connection and is replaced. One still pending is kept, because
// sends may be waiting on it and the next connection must reach them.
void CoreChannel::renewSatisfiedConnectionWaiter()
{
    if (m_connectionWaiter.isCompleted()) {
        m_connectionWaiter = {};
    }
}

QCoro::Task<QPointer<QTcpSocket>> CoreChannel::awaitConnection()
{
    // A copy: the member may be replaced while we wait, the slot we wait on stays.
    Completion<QPointer<QTcpSocket>> waiter = m_connectionWaiter;
    co_return co_await waiter;
}

// ---- Receiving ----

void CoreChannel::onBytes(const QByteArray &chunk)
{
    ActionFrameReader::Outcome outcome;
    try {
        outcome = m_receiver.feed(chunk);
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("服务器数据解析错误: %1").arg(errorText(error)));
        // Start afresh, so the next chunk is not joined to input that could not be parsed.
        m_receiver.clear();
        return;
    }
    if (outcome.error) {
        m_logger.error(QStringLiteral("服务器数据解析错误: %1").arg(*outcome.error));
    }
    // Messages read before or beside an error are still delivered, and each has its own try block
    // so that one failure does not stop the rest.
    for (const QString &message : std::as_const(outcome.messages)) {
        try {
            handleMessage(message);
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("处理消息失败: %1").arg(errorText(error)));
        }
    }
}

void CoreChannel::handleMessage(const QString &text)
{
    // Anything that is not a message of a known method is dropped without a word: the core
    // may speak newer methods than we know.
    Json value;
    try {
        value = json::parse(text);
    } catch (const JsonDepthError &error) {
        // Not a newer method but a hostile or broken peer: worth a line.
        m_logger.error(QStringLiteral("服务器数据解析错误: %1").arg(errorText(error)));
        return;
    } catch (const std::exception &) {
        return;
    }
    const auto result = ActionResult::fromJson(value);
    if (!result) {
        return;
    }
    // Listeners see replies as well as unasked-for messages, and before the matching request
    // resumes. A message without an id ends here.
    Q_EMIT messageReceived(value);
    if (!value.contains("id")) {
        return;
    }
    const auto it = m_pending.find(result->id);
    if (it == m_pending.end()) {
        return;
    }
    // Copy the slot and erase the entry before completing: the resumed request changes m_pending
    // itself, which could invalidate the iterator. A reply that comes after its time-out finds no
    // entry above and is dropped.
    Completion<ActionResult> slot = it->second;
    m_pending.erase(it);
    slot.complete(*result);
}

// ---- Requests ----

QString CoreChannel::requestKey(ActionMethod method, const std::optional<QString> &data)
{
    // Missing and empty data both give the bare method text. Otherwise the hash is appended: data
    // hashing to 42 gives the method text followed by "_42".
    const QString text = actionMethodText(method);
    if (!data || data->isEmpty()) {
        return text;
    }
    return text + QLatin1Char('_') + QString::number(qHash(*data));
}

// Failures come back as an error ActionResult, not as an exception. Identical requests share one
// send: the key finds the one in flight, while the id ties the reply to it.
QCoro::Task<ActionResult> CoreChannel::request(
    ActionMethod method, std::optional<QString> data, std::chrono::milliseconds timeout)
{
    // A caller may give up on this request (an outer time-out) while the channel itself goes
    // away (private instances in tests); then nothing here may touch the channel any more.
    QPointer<CoreChannel> self(this);
    const QString key = requestKey(method, data);
    if (const auto it = m_inFlightRequests.find(key); it != m_inFlightRequests.end()) {
        // The same request is on the wire already: share its reply.
        const InFlightRequest shared = it->second;
        try {
            co_return co_await shared.result;
        } catch (const std::exception &) {
            if (!self) {
                co_return ActionResult::error(method, QStringLiteral("ClashService 已关闭"), QString());
            }
            // The wait failed, so drop the entry and go on to send a request of our own. The id
            // check spares a newer request that has taken the same key in the meantime.
            if (const auto again = m_inFlightRequests.find(key);
                again != m_inFlightRequests.end() && again->second.id == shared.id) {
                m_inFlightRequests.erase(again);
            }
        }
    }

    // Example: after a send at 0 ms, the same query at 400 ms is turned down and one at 1000 ms
    // goes out. A query that joined a request in flight never gets here.
    if (method == ActionMethod::getIsRunning || method == ActionMethod::getIsInit) {
        if (const auto it = m_lastSend.find(key);
            it != m_lastSend.end() && it->second.msecsTo(m_clock.now()) < kRateLimitWindow.count()) {
            co_return ActionResult::error(method, QStringLiteral("请求频率过高"), QString());
        }
    }

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Completion<ActionResult> slot;

    ActionResult outcome;
    try {
        // Registered before sending, because the reply can arrive while sendMessage is still
        // waiting. The send time is noted here too, so a failed send also counts for the rate
        // limit.
        m_inFlightRequests.insert_or_assign(key, inFlightRequest(id, slot));
        m_pending.insert_or_assign(id, slot);
        m_lastSend.insert_or_assign(key, m_clock.now());

        bool sent = false;
        QString sendError;
        bool resetAfterSendError = false;
        try {
            co_await sendMessage(encodeAction(method, data, id), QStringLiteral("invokeAction"));
            sent = true;
        } catch (const SendFailure &failure) {
            // Only noted here: the request is forgotten first, and the connection reset after that
            // if its state is in doubt.
            sendError = failure.text();
            resetAfterSendError = failure.leavesConnectionInDoubt();
        }

        if (!self) {
            co_return ActionResult::error(method, QStringLiteral("ClashService 已关闭"), id);
        }
        std::optional<ActionResult> reply;
        if (sent) {
            reply = co_await awaitReply(slot, timeout);
        }
        if (!sent) {
            forgetRequest(key, id);
            m_logger.error(
                QStringLiteral("发送Action失败: %1, ID: %2, 错误: %3").arg(actionMethodText(method), id, sendError));
            if (resetAfterSendError) {
                resetConnection();
            }
            outcome = ActionResult::error(method, sendError, id);
        } else if (reply) {
            // handleMessage has already removed the pending entry; this clears the in-flight one,
            // so that the next identical request is sent anew.
            if (self) {
                forgetRequest(key, id);
            }
            outcome = *reply;
        } else {
            if (!self) {
                co_return ActionResult::error(method, QStringLiteral("请求超时"), id);
            }
            // With the pending entry gone, a late reply can no longer reach this request.
            forgetRequest(key, id);
            // An unanswered "is it initialised?" means no, not an error text that reads as yes.
            outcome = method == ActionMethod::getIsInit ? unansweredResult(method, id)
                                                        : ActionResult::error(method, QStringLiteral("请求超时"), id);
        }
    } catch (const std::exception &error) {
        if (self) {
            forgetRequest(key, id);
        }
        outcome = ActionResult::error(method, errorText(error), id);
    }
    // Requests that joined this one get the same outcome, also a failure; without this they
    // would wait forever for a reply that no longer has a pending entry.
    slot.complete(outcome);
    co_return outcome;
}

// Reply time-outs share one sweeper on the clock instead of one sleeper per request: a
// request answered in a millisecond would otherwise leave its ten-second timer behind, and
// under load thousands of them slow the event loop down. Time is counted in the sweeper's
// own sleeps, so a manual clock drives it like any other wait.
QCoro::Task<std::optional<ActionResult>> CoreChannel::awaitReply(
    Completion<ActionResult> reply, std::chrono::milliseconds timeout)
{
    // A slot of its own, because it has two possible sources: forwardReply puts the reply in, the
    // sweeper puts in nullopt for a time-out.
    Completion<std::optional<ActionResult>> outcome;
    // Not awaited: the task runs at once up to its first wait. A reply that is already there
    // therefore completes the outcome now, and no deadline is needed.
    forwardReply(reply, outcome);
    if (!outcome.isCompleted()) {
        ReplyDeadline deadline;
        deadline.remaining = timeout;
        deadline.outcome = outcome;
        m_replyDeadlines.push_back(std::move(deadline));
        if (!m_sweeping) {
            // Set before the start, since the sweeper begins running inside this call. It clears
            // the flag itself once no deadline is left.
            m_sweeping = true;
            async::startDetached(sweepReplyDeadlines(), QStringLiteral("请求超时处理失败"));
        }
    }
    co_return co_await outcome;
}

// Both slots are taken by value, so they live in this frame for as long as the reply is awaited.
// An exception is passed on to the waiter instead of ending here.
QCoro::Task<> CoreChannel::forwardReply(Completion<ActionResult> reply, Completion<std::optional<ActionResult>> outcome)
{
    try {
        outcome.complete(co_await reply);
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

QCoro::Task<> CoreChannel::sweepReplyDeadlines()
{
    QPointer<CoreChannel> self(this);
    for (;;) {
        std::erase_if(m_replyDeadlines, [](const ReplyDeadline &deadline) { return deadline.outcome.isCompleted(); });
        if (m_replyDeadlines.empty()) {
            m_sweeping = false;
            co_return;
        }
        // Sleep no longer than the shortest time left. If kReplySweepStep is at least 300 ms,
        // deadlines with 300 ms and 5 s left give a 300 ms sleep; the first then expires and the
        // second has 4.7 s left.
        auto step = kReplySweepStep;
        for (const auto &deadline : m_replyDeadlines) {
            step = std::min(step, deadline.remaining);
        }
        co_await m_clock.sleep(step);
        if (!self) {
            co_return;
        }
        // Collected first and completed after the loop, because a deadline added by a resumed
        // request would invalidate the iteration.
        std::vector<Completion<std::optional<ActionResult>>> expired;
        for (auto &deadline : m_replyDeadlines) {
            deadline.remaining -= step;
            if (deadline.remaining.count() <= 0) {
                expired.push_back(deadline.outcome);
            }
        }
        // Completing resumes the waiting requests at once; they may add deadlines of their own.
        for (auto &outcome : expired) {
            outcome.complete(std::nullopt);
        }
        // A resumed request may have led to the channel's destruction.
        if (!self) {
            co_return;
        }
    }
}

// Harmless to repeat. The key alone is not enough to erase the in-flight entry: a newer request
// with another id may hold it by now.
void CoreChannel::forgetRequest(const QString &key, const QString &id)
{
    m_pending.erase(id);
    if (const auto it = m_inFlightRequests.find(key); it != m_inFlightRequests.end() && it->second.id == id) {
        m_inFlightRequests.erase(it);
    }
}

// ---- Sending ----

QCoro::Task<> CoreChannel::sendMessage(QString text, QString caller)
{
    // m_inFlight also counts sends that are waiting for the lock or a connection, so this limits
    // unfinished sends, not simultaneous writes.
    if (m_inFlight < kMaxInFlightSends) {
        co_await sendNow(std::move(text), std::move(caller));
        co_return;
    }
    DoneSlot outcome;
    m_sendQueue.push_back(queuedSend(text, caller, outcome));
    startDrain();
    // runQueued completes this slot with the result of the send, so a queued caller sees the same
    // exception as a direct one.
    co_await outcome;
}

void CoreChannel::startDrain()
{
    if (m_draining) {
        return;
    }
    // Set before the start, as the drain runs at once up to its first sleep. The generation tells
    // it later whether reset() has disowned it.
    m_draining = true;
    async::startDetached(drainQueue(m_generation), QStringLiteral("发送队列处理失败"));
}

QCoro::Task<> CoreChannel::drainQueue(quint64 generation)
{
    QPointer<CoreChannel> self(this);
    const auto stillCurrent = [&self, this, generation] { return self && m_generation == generation; };
    for (;;) {
        while (!m_sendQueue.empty() && m_inFlight <= kMaxInFlightSends - 1) {
            QueuedSend send = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
            // Not awaited, so a slow send does not hold up the queue. It runs up to its first wait
            // inside this call, so m_inFlight is already raised when the loop condition is tested
            // again.
            async::startDetached(runQueued(std::move(send)), QStringLiteral("发送排队消息失败"));
            co_await m_clock.sleep(kDrainStep);
            // Leave m_draining alone here: reset() has cleared it, and a newer drain may have set
            // it since.
            if (!stillCurrent()) {
                co_return;
            }
        }
        if (m_sendQueue.empty()) {
            break;
        }
        co_await m_clock.sleep(kDrainRetry);
        if (!stillCurrent()) {
            co_return;
        }
    }
    m_draining = false;
}

QCoro::Task<> CoreChannel::runQueued(QueuedSend send)
{
    try {
        co_await sendNow(send.text, send.caller);
        send.outcome.complete(Done {});
    } catch (...) {
        send.outcome.fail(std::current_exception());
    }
}

// Waiters get the lock in the order they asked. No wait lies between the test and the set, so on
// the event loop two senders cannot both find it free.
QCoro::Task<> CoreChannel::acquireWriteLock()
{
    if (!m_writeLocked) {
        m_writeLocked = true;
        co_return;
    }
    DoneSlot turn;
    m_lockWaiters.push_back(turn);
    // Completed when the holder hands the lock over; failed by a forced reset.
    co_await turn;
}

void CoreChannel::releaseWriteLock()
{
    if (m_lockWaiters.empty()) {
        m_writeLocked = false;
        return;
    }
    // m_writeLocked stays true during the handover, so no newcomer can slip in before the waiter.
    // It is popped before completion because the waiter resumes inside that call and may release
    // the lock in turn.
    DoneSlot next = m_lockWaiters.front();
    m_lockWaiters.pop_front();
    next.complete(Done {});
}

QCoro::Task<> CoreChannel::writeAndFlush(QPointer<QTcpSocket> socket, QByteArray bytes)
{
    // Throws SendFailure with kind socket for a broken connection and timeout for a slow one;
    // sendNow resets the connection itself only for the first.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        throw SendFailure(SendFailureKind::socket, QStringLiteral("Socket未连接"));
    }
    if (socket->write(bytes) != bytes.size()) {
        throw SendFailure(SendFailureKind::socket, socket->errorString());
    }
    // Hand the bytes to the system now; only a full send buffer makes us wait.
    socket->flush();
    if (socket->bytesToWrite() == 0) {
        co_return;
    }
    Completion<bool> flushed;
    const auto written = connect(socket, &QTcpSocket::bytesWritten, this, [socket, flushed]() mutable {
        // bytesWritten is emitted for partial writes too; only an empty buffer means the whole
        // message has gone to the system.
        if (socket && socket->bytesToWrite() == 0) {
            flushed.complete(true);
        }
    });
    const auto failed = connect(socket, &QAbstractSocket::errorOccurred, this,
        [flushed](QAbstractSocket::SocketError) mutable { flushed.complete(false); });
    const auto closed
        = connect(socket, &QAbstractSocket::disconnected, this, [flushed]() mutable { flushed.complete(false); });
    // Three results: empty for a time-out, false for an error or a close, true once the buffer is
    // empty.
    const auto done = co_await async::withTimeout(awaitSlot(flushed), kFlushTimeout, m_clock);
    disconnect(written);
    disconnect(failed);
    disconnect(closed);
    flushed.complete(false); // lets the abandoned wait above finish
    if (!done) {
        throw SendFailure(SendFailureKind::timeout, QStringLiteral("Socket flush超时"));
    }
    if (!*done) {
        throw SendFailure(SendFailureKind::socket, socket ? socket->errorString() : QStringLiteral("Socket已关闭"));
    }
}

QCoro::Task<> CoreChannel::sendNow(QString text, QString caller)
{
    QPointer<CoreChannel> self(this);
    // Compared at the end to tell whether reset() ran during one of the waits.
    const quint64 generation = m_generation;
    // Counted at once, before any wait: the queue drain decides by this number.
    ++m_inFlight;
    // Stays false when acquireWriteLock throws because a reset failed the waiter; such a send must
    // not release a lock it never had.
    bool lockHeld = false;
    // Kept until the end so that success and failure share one clean-up before the exception
    // leaves.
    std::optional<SendFailure> failure;
    try {
        co_await acquireWriteLock();
        lockHeld = true;
        if (!self) {
            throw SendFailure(SendFailureKind::closed, QStringLiteral("ClashService 已关闭"));
        }
        if (m_resetting) {
            throw SendFailure(SendFailureKind::resetting, QStringLiteral("Socket正在重置中，请稍后重试"));
        }
        QPointer<QTcpSocket> socket;
        // After a flush time-out m_connected is false although the socket may still be current.
        // Unless the connection was reset, the completed waiter then returns that same socket at
        // once, and a successful write sets the flag again.
        if (m_connected && m_connection) {
            socket = m_connection;
        } else {
            // The write lock is held during this wait, so later sends line up behind this one.
            const auto waited = co_await async::withTimeout(awaitConnection(), kConnectionWaitTimeout, m_clock);
            if (!waited) {
                throw SendFailure(SendFailureKind::timeout, QStringLiteral("等待Socket连接超时"));
            }
            socket = *waited;
        }
        if (!socket) {
            throw SendFailure(SendFailureKind::socket, QStringLiteral("Socket连接为空"));
        }
        // The newline marks the end of a message.
        co_await writeAndFlush(socket, (text + QLatin1Char('\n')).toUtf8());
        if (self) {
            m_connected = true;
        }
    } catch (const SendFailure &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure = SendFailure(SendFailureKind::socket, errorText(error));
    }
    // A shutdown in between started a new generation: its counter and lock are not ours.
    if (self && generation == m_generation) {
        if (failure) {
            m_connected = false;
            m_logger.error(QStringLiteral("发送消息失败 [调用者: %1]: %2").arg(caller, failure->text()));
            // Done before the lock is released, so the next sender waits for a new connection
            // instead of getting the broken socket. For other kinds, request() decides on a reset.
            if (failure->kind() == SendFailureKind::socket && !m_resetting) {
                resetConnection();
            }
        }
        --m_inFlight;
        if (lockHeld) {
            releaseWriteLock();
        }
    }
    if (failure) {
        // The kind is kept, because request() derives from it whether the connection is in doubt.
        throw SendFailure(failure->kind(), QStringLiteral("发送消息失败: %1").arg(failure->text()));
    }
}

// Drops only the connection. The lock, the queue and the pending requests stay, and waiting
// senders carry on once the core connects again.
void CoreChannel::resetConnection()
{
    if (m_resetting) {
        return;
    }
    m_resetting = true;
    try {
        dropConnectionQuietly();
        renewSatisfiedConnectionWaiter();
        m_logger.info(QStringLiteral("Socket连接已重置，等待重新连接"));
    } catch (...) {
    }
    m_resetting = false;
}

void CoreChannel::forceResetConnection()
{
    if (m_resetting) {
        return;
    }
    m_resetting = true;
    try {
        m_logger.warning(QStringLiteral("强制重置Socket连接以解决StreamSink绑定问题"));
        dropConnectionQuietly();
        renewSatisfiedConnectionWaiter();
        // The list is emptied before its slots fail, because each failure resumes a sender at
        // once. m_resetting is still set, so those senders cannot start another reset.
        auto waiters = std::exchange(m_lockWaiters, {});
        for (auto &waiter : waiters) {
            waiter.fail(sendFailure(SendFailureKind::resetting, QStringLiteral("Socket已重置")));
        }
        m_logger.info(QStringLiteral("Socket连接强制重置完成，等待重新连接"));
    } catch (...) {
    }
    m_resetting = false;
    m_writeLocked = false;
}

void CoreChannel::reset()
{
    // Raised first: sends and drains from before now leave the counter, the lock and m_draining
    // alone, so these can be set back here. The socket and the server are not touched.
    ++m_generation;
    m_inFlight = 0;
    m_resetting = false;
    m_connected = false;
    m_writeLocked = false;
    m_draining = false;
    // Taken out now and failed at the end, so senders resumed by the failure find the state
    // already cleared.
    auto queued = std::exchange(m_sendQueue, {});
    auto lockWaiters = std::exchange(m_lockWaiters, {});
    m_inFlightRequests.clear();
    m_lastSend.clear();
    m_pending.clear();
    m_receiver.clear();
    // Pending replies end by their own time-out. Sends still waiting for their turn have
    // none, so they are told now instead of waiting forever.
    const auto closed = sendFailure(SendFailureKind::closed, QStringLiteral("ClashService 已关闭"));
    for (auto &send : queued) {
        send.outcome.fail(closed);
    }
    for (auto &waiter : lockWaiters) {
        waiter.fail(closed);
    }
}
