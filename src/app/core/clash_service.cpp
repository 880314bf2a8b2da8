#include "clash_service.h"

#include "app/utils/process_manager.h"
#include "app_logger.h"
#include "async.h"
#include "path_manager.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <stdexcept>

using namespace std::chrono_literals;

namespace
{
constexpr auto kServerRetryDelay = 3s;
constexpr auto kPreloadTimeout = 10s;
constexpr auto kProcessStartTimeout = 10s;
constexpr auto kStartupTimeout = 30s;
constexpr auto kInitCoreTimeout = 15s;
constexpr auto kStartProbeTimeout = 3s;
constexpr auto kShutdownActionTimeout = 3s;
constexpr auto kConnectionWaitTimeout = 2s;
constexpr auto kFlushTimeout = 1s;
constexpr auto kRateLimitWindow = 1000ms;
constexpr auto kSettleAfterStart = 500ms;
constexpr auto kSettleAfterClose = 500ms;
constexpr auto kDrainStep = 50ms;
constexpr auto kDrainRetry = 100ms;
constexpr int kLatencyTestTimeoutMs = 5000;

// A failure of the connection itself: the connection is reset after it so the core reconnects.
class SocketFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TimeoutFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

std::runtime_error failureWith(const QString &text) { return std::runtime_error(text.toStdString()); }

QString dataText(const ActionResult &result) { return result.data ? json::dump(*result.data) : QStringLiteral("null"); }

template <typename T> QCoro::Task<T> awaitSlot(Completion<T> slot) { co_return co_await slot; }

// The compiler we build with miscopies brace-initialised records inside coroutines (it
// skipped a QString's reference count), so coroutines build them through these functions.
ClashService::InFlightRequest inFlightRequest(const QString &id, const Completion<ActionResult> &result)
{
    ClashService::InFlightRequest request;
    request.id = id;
    request.result = result;
    return request;
}

QString encodeAction(ActionMethod method, const std::optional<QString> &data, const QString &id)
{
    return Action { method, data, id }.toJsonText();
}

ActionResult unansweredResult(ActionMethod method, const QString &id)
{
    ActionResult result;
    result.method = method;
    result.id = id;
    return result;
}

ClashService::QueuedSend queuedSend(const QString &text, const QString &caller, const DoneSlot &outcome)
{
    ClashService::QueuedSend send;
    send.text = text;
    send.caller = caller;
    send.outcome = outcome;
    return send;
}

QStringList coreArguments(quint16 port, const QString &logDirectory, int logLevel)
{
    QStringList arguments;
    arguments << QString::number(port) << logDirectory << QString::number(logLevel);
    return arguments;
}

void runDetached(const std::function<QCoro::Task<>()> &callback, const QString &what)
{
    if (callback) {
        async::startDetached(callback(), what);
    }
}
} // namespace

ClashService::ClashService(AppLogger &logger, PathManager &paths, ProcessManager &processManager, Clock &clock,
    ClashServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
    , m_paths(paths)
    , m_processManager(processManager)
    , m_clock(clock)
    , m_options(std::move(options))
{
    // Bound at once, so the port is ready by the time start-up wants to launch the core.
    bindServer();
}

ClashService::~ClashService() = default;

ClashService &ClashService::getInstance()
{
    static auto *instance = [] {
        ClashServiceOptions options;
        options.peers = ClashServiceOptions::Peers::coreProcessOnly;
        return new ClashService(AppLogger::getInstance(), PathManager::getInstance(), ProcessManager::getInstance(),
            Clock::system(), options); // never destroyed after the event loop
    }();
    return *instance;
}

std::optional<quint16> ClashService::serverPort() const
{
    if (!m_server || !m_server->isListening()) {
        return std::nullopt;
    }
    return m_server->serverPort();
}

QString ClashService::coreExecutablePath() const
{
    return m_options.coreExecutablePath.isEmpty() ? m_paths.getClashCorePath() : m_options.coreExecutablePath;
}

// ---- Server socket and connections ----

void ClashService::bindServer()
{
    try {
        if (m_server && m_server->isListening()) {
            m_serverReady.complete(m_server->serverPort());
            return;
        }
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, m_options.listenPort)) {
            const QString reason = server->errorString();
            delete server;
            m_logger.error(QStringLiteral("绑定服务器Socket失败: %1").arg(reason));
            m_serverReady.fail(std::make_exception_ptr(failureWith(reason)));
            async::startDetached(retryServerLater(), QStringLiteral("服务器Socket错误"));
            return;
        }
        m_server = server;
        connect(server, &QTcpServer::newConnection, this, &ClashService::onNewConnection);
        m_logger.info(QStringLiteral("服务器Socket绑定成功，使用端口: %1").arg(server->serverPort()));
        m_serverReady.complete(server->serverPort());
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("服务器Socket错误: %1\n%2").arg(errorText(error), QString()));
    }
}

QCoro::Task<> ClashService::retryServerLater()
{
    QPointer<ClashService> self(this);
    co_await m_clock.sleep(kServerRetryDelay);
    if (!self || m_initialized) {
        co_return;
    }
    m_logger.warning(QStringLiteral("尝试重新初始化服务器Socket"));
    m_serverReady = {};
    bindServer();
}

void ClashService::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket) {
            continue;
        }
        if (!isCorePeer(*socket)) {
            m_logger.warning(QStringLiteral("拒绝非核心进程的Socket连接，来源端口: %1").arg(socket->peerPort()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        adoptConnection(socket);
    }
}

bool ClashService::isCorePeer(const QTcpSocket &socket) const
{
    // Whoever holds the connection reads every action (configurations with their passwords)
    // and answers for the core, so it must be the core we started, not any local program.
    if (m_options.peers == ClashServiceOptions::Peers::anyLocalProgram) {
        return true;
    }
    return m_processManager.isChildConnection(socket.peerPort(), socket.localPort());
}

void ClashService::adoptConnection(QTcpSocket *socket)
{
    closeCurrentConnection();
    m_connection = socket;
    m_connected = true;

    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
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

void ClashService::onConnectionLost(QTcpSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    // A connection that was already replaced must not clear its successor.
    if (socket != m_connection) {
        return;
    }
    m_connection = nullptr;
    m_connected = false;
    renewSatisfiedConnectionWaiter();
}

void ClashService::closeCurrentConnection()
{
    if (QTcpSocket *socket = m_connection) {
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

void ClashService::dropConnectionQuietly()
{
    m_connected = false;
    if (QTcpSocket *socket = m_connection) {
        m_connection = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

void ClashService::renewSatisfiedConnectionWaiter()
{
    if (m_connectionWaiter.isCompleted()) {
        m_connectionWaiter = {};
    }
}

QCoro::Task<QPointer<QTcpSocket>> ClashService::awaitConnection()
{
    // A copy: the member may be replaced while we wait, the slot we wait on stays.
    Completion<QPointer<QTcpSocket>> waiter = m_connectionWaiter;
    co_return co_await waiter;
}

// ---- Receiving ----

void ClashService::onBytes(const QByteArray &chunk)
{
    ActionFrameReader::Outcome outcome;
    try {
        outcome = m_receiver.feed(chunk);
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("服务器数据解析错误: %1").arg(errorText(error)));
        m_receiver.clear();
        return;
    }
    if (outcome.error) {
        m_logger.error(QStringLiteral("服务器数据解析错误: %1").arg(*outcome.error));
    }
    for (const QString &message : std::as_const(outcome.messages)) {
        try {
            handleMessage(message);
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("处理消息失败: %1").arg(errorText(error)));
        }
    }
}

void ClashService::handleMessage(const QString &text)
{
    // Anything that is not a message of a known method is dropped without a word: the core
    // may speak newer methods than we know.
    Json value;
    try {
        value = json::parse(text);
    } catch (const std::exception &) {
        return;
    }
    const auto result = ActionResult::fromJson(value);
    if (!result) {
        return;
    }
    Q_EMIT messageReceived(value);
    if (!value.contains("id")) {
        return;
    }
    const auto it = m_pending.find(result->id);
    if (it == m_pending.end()) {
        return;
    }
    Completion<ActionResult> slot = it->second;
    m_pending.erase(it);
    slot.complete(*result);
}

// ---- Requests ----

QString ClashService::requestKey(ActionMethod method, const std::optional<QString> &data)
{
    const QString text = actionMethodText(method);
    if (!data || data->isEmpty()) {
        return text;
    }
    return text + QLatin1Char('_') + QString::number(qHash(*data));
}

QCoro::Task<ActionResult> ClashService::invokeAction(
    ActionMethod method, std::optional<QString> data, std::chrono::milliseconds timeout)
{
    if (method != ActionMethod::initClash && method != ActionMethod::getIsInit && !m_initialized) {
        if (method == ActionMethod::getProxies || method == ActionMethod::getRunTime) {
            m_logger.info(QStringLiteral("尝试自动重新连接..."));
            async::startDetached(reconnectServer(), QStringLiteral("初始化ClashService失败"));
        }
        co_return ActionResult::error(method, QStringLiteral("ClashService 未初始化"), QString());
    }

    // A caller may give up on this request (an outer time-out) while the service itself goes
    // away (private instances in tests); then nothing here may touch the service any more.
    QPointer<ClashService> self(this);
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
            if (const auto again = m_inFlightRequests.find(key);
                again != m_inFlightRequests.end() && again->second.id == shared.id) {
                m_inFlightRequests.erase(again);
            }
        }
    }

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
        m_inFlightRequests.insert_or_assign(key, inFlightRequest(id, slot));
        m_pending.insert_or_assign(id, slot);
        m_lastSend.insert_or_assign(key, m_clock.now());

        bool sent = false;
        QString sendError;
        bool resetAfterSendError = false;
        try {
            co_await sendMessage(encodeAction(method, data, id), QStringLiteral("invokeAction"));
            sent = true;
        } catch (const TimeoutFailure &error) {
            sendError = errorText(error);
            resetAfterSendError = true;
        } catch (const std::exception &error) {
            sendError = errorText(error);
            resetAfterSendError = sendError.contains(QStringLiteral("Socket"));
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
            if (self) {
                forgetRequest(key, id);
            }
            outcome = *reply;
        } else {
            if (!self) {
                co_return ActionResult::error(method, QStringLiteral("请求超时"), id);
            }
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
QCoro::Task<std::optional<ActionResult>> ClashService::awaitReply(
    Completion<ActionResult> reply, std::chrono::milliseconds timeout)
{
    Completion<std::optional<ActionResult>> outcome;
    forwardReply(reply, outcome);
    if (!outcome.isCompleted()) {
        ReplyDeadline deadline;
        deadline.remaining = timeout;
        deadline.outcome = outcome;
        m_replyDeadlines.push_back(std::move(deadline));
        if (!m_sweeping) {
            m_sweeping = true;
            async::startDetached(sweepReplyDeadlines(), QStringLiteral("请求超时处理失败"));
        }
    }
    co_return co_await outcome;
}

QCoro::Task<> ClashService::forwardReply(
    Completion<ActionResult> reply, Completion<std::optional<ActionResult>> outcome)
{
    try {
        outcome.complete(co_await reply);
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

QCoro::Task<> ClashService::sweepReplyDeadlines()
{
    QPointer<ClashService> self(this);
    for (;;) {
        std::erase_if(m_replyDeadlines, [](const ReplyDeadline &deadline) { return deadline.outcome.isCompleted(); });
        if (m_replyDeadlines.empty()) {
            m_sweeping = false;
            co_return;
        }
        auto step = kReplySweepStep;
        for (const auto &deadline : m_replyDeadlines) {
            step = std::min(step, deadline.remaining);
        }
        co_await m_clock.sleep(step);
        if (!self) {
            co_return;
        }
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
        if (!self) {
            co_return;
        }
    }
}

void ClashService::forgetRequest(const QString &key, const QString &id)
{
    m_pending.erase(id);
    if (const auto it = m_inFlightRequests.find(key); it != m_inFlightRequests.end() && it->second.id == id) {
        m_inFlightRequests.erase(it);
    }
}

// ---- Sending ----

QCoro::Task<> ClashService::sendMessage(QString text, QString caller)
{
    if (m_inFlight < kMaxInFlightSends) {
        co_await sendNow(std::move(text), std::move(caller));
        co_return;
    }
    DoneSlot outcome;
    m_sendQueue.push_back(queuedSend(text, caller, outcome));
    startDrain();
    co_await outcome;
}

void ClashService::startDrain()
{
    if (m_draining) {
        return;
    }
    m_draining = true;
    async::startDetached(drainQueue(m_generation), QStringLiteral("发送队列处理失败"));
}

QCoro::Task<> ClashService::drainQueue(quint64 generation)
{
    QPointer<ClashService> self(this);
    const auto stillCurrent = [&self, this, generation] { return self && m_generation == generation; };
    for (;;) {
        while (!m_sendQueue.empty() && m_inFlight <= kMaxInFlightSends - 1) {
            QueuedSend send = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
            async::startDetached(runQueued(std::move(send)), QStringLiteral("发送排队消息失败"));
            co_await m_clock.sleep(kDrainStep);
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

QCoro::Task<> ClashService::runQueued(QueuedSend send)
{
    try {
        co_await sendNow(send.text, send.caller);
        send.outcome.complete(Done {});
    } catch (...) {
        send.outcome.fail(std::current_exception());
    }
}

QCoro::Task<> ClashService::acquireWriteLock()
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

void ClashService::releaseWriteLock()
{
    if (m_lockWaiters.empty()) {
        m_writeLocked = false;
        return;
    }
    DoneSlot next = m_lockWaiters.front();
    m_lockWaiters.pop_front();
    next.complete(Done {});
}

QCoro::Task<> ClashService::writeAndFlush(QPointer<QTcpSocket> socket, QByteArray bytes)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        throw SocketFailure("Socket未连接");
    }
    if (socket->write(bytes) != bytes.size()) {
        throw SocketFailure(socket->errorString().toStdString());
    }
    // Hand the bytes to the system now; only a full send buffer makes us wait.
    socket->flush();
    if (socket->bytesToWrite() == 0) {
        co_return;
    }
    Completion<bool> flushed;
    const auto written = connect(socket, &QTcpSocket::bytesWritten, this, [socket, flushed]() mutable {
        if (socket && socket->bytesToWrite() == 0) {
            flushed.complete(true);
        }
    });
    const auto failed = connect(socket, &QAbstractSocket::errorOccurred, this,
        [flushed](QAbstractSocket::SocketError) mutable { flushed.complete(false); });
    const auto closed
        = connect(socket, &QAbstractSocket::disconnected, this, [flushed]() mutable { flushed.complete(false); });
    const auto done = co_await async::withTimeout(awaitSlot(flushed), kFlushTimeout, m_clock);
    disconnect(written);
    disconnect(failed);
    disconnect(closed);
    flushed.complete(false); // lets the abandoned wait above finish
    if (!done) {
        throw TimeoutFailure("Socket flush超时");
    }
    if (!*done) {
        throw SocketFailure(socket ? socket->errorString().toStdString() : std::string("Socket已关闭"));
    }
}

QCoro::Task<> ClashService::sendNow(QString text, QString caller)
{
    QPointer<ClashService> self(this);
    const quint64 generation = m_generation;
    // Counted at once, before any wait: the queue drain decides by this number.
    ++m_inFlight;
    bool lockHeld = false;
    std::exception_ptr failure;
    QString failureText;
    bool socketError = false;
    try {
        co_await acquireWriteLock();
        lockHeld = true;
        if (!self) {
            throw std::runtime_error("ClashService 已关闭");
        }
        if (m_resetting) {
            throw std::runtime_error("Socket正在重置中，请稍后重试");
        }
        QPointer<QTcpSocket> socket;
        if (m_connected && m_connection) {
            socket = m_connection;
        } else {
            const auto waited = co_await async::withTimeout(awaitConnection(), kConnectionWaitTimeout, m_clock);
            if (!waited) {
                throw TimeoutFailure("等待Socket连接超时");
            }
            socket = *waited;
        }
        if (!socket) {
            throw std::runtime_error("Socket连接为空");
        }
        co_await writeAndFlush(socket, (text + QLatin1Char('\n')).toUtf8());
        if (self) {
            m_connected = true;
        }
    } catch (const std::exception &error) {
        socketError = dynamic_cast<const SocketFailure *>(&error) != nullptr;
        failureText = errorText(error);
        failure = std::make_exception_ptr(failureWith(QStringLiteral("发送消息失败: %1").arg(failureText)));
    }
    // A shutdown in between started a new generation: its counter and lock are not ours.
    if (self && generation == m_generation) {
        if (failure) {
            m_connected = false;
            m_logger.error(QStringLiteral("发送消息失败 [调用者: %1]: %2").arg(caller, failureText));
            if (socketError && !m_resetting) {
                resetConnection();
            }
        }
        --m_inFlight;
        if (lockHeld) {
            releaseWriteLock();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ClashService::resetConnection()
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

void ClashService::forceResetConnection()
{
    if (m_resetting) {
        return;
    }
    m_resetting = true;
    try {
        m_logger.warning(QStringLiteral("强制重置Socket连接以解决StreamSink绑定问题"));
        dropConnectionQuietly();
        renewSatisfiedConnectionWaiter();
        auto waiters = std::exchange(m_lockWaiters, {});
        for (auto &waiter : waiters) {
            waiter.fail(std::make_exception_ptr(std::runtime_error("Socket已重置")));
        }
        m_logger.info(QStringLiteral("Socket连接强制重置完成，等待重新连接"));
    } catch (...) {
    }
    m_resetting = false;
    m_writeLocked = false;
}

// ---- Start-up and shutdown ----

QCoro::Task<> ClashService::reconnectServer() { co_await initialize(); }

QCoro::Task<bool> ClashService::initialize(SocketReadyCallback onSocketReady)
{
    try {
        if (m_initialized) {
            m_logger.info(QStringLiteral("ClashService已经初始化，跳过"));
            runDetached(onSocketReady, QStringLiteral("在Socket回调中启动进程失败"));
            co_return true;
        }
        m_logger.info(QStringLiteral("初始化ClashService"));
        const bool preloaded = co_await preload();
        if (preloaded) {
            m_logger.info(QStringLiteral("ClashService Socket初始化成功"));
            runDetached(onSocketReady, QStringLiteral("在Socket回调中启动进程失败"));
            co_return true;
        }
        m_logger.error(QStringLiteral("Socket绑定失败，无法初始化"));
        co_return false;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("初始化ClashService失败: %1").arg(errorText(error)));
        co_return false;
    }
}

QCoro::Task<bool> ClashService::preload()
{
    try {
        const auto port = co_await async::withTimeout(awaitSlot(m_serverReady), kPreloadTimeout, m_clock);
        if (!port) {
            m_logger.error(QStringLiteral("预加载超时，重新初始化服务器"));
            if (!m_serverReady.isCompleted()) {
                m_serverReady = {};
                bindServer();
            }
            throw std::runtime_error("预加载服务器Socket超时");
        }
        m_logger.info(QStringLiteral("预加载ClashService成功，Socket服务器已就绪"));
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("预加载ClashService失败: %1").arg(errorText(error)));
        co_return false;
    }
}

QCoro::Task<bool> ClashService::start(int logLevel, StartedCallback onStarted)
{
    try {
        m_logger.info(QStringLiteral("启动Clash Core进程, 日志级别: %1").arg(logLevel));
        const quint16 port = co_await awaitSlot(m_serverReady);

        const QString logDirectory
            = QDir(QDir(m_paths.logPath()).absoluteFilePath(QStringLiteral("ffi"))).absolutePath();
        if (!QDir().mkpath(logDirectory)) {
            throw failureWith(QStringLiteral("无法创建目录 %1").arg(logDirectory));
        }

        const QStringList arguments = coreArguments(port, logDirectory, logLevel);
        QPointer<ClashService> self(this);
        auto launch = m_processManager.start(arguments, coreExecutablePath(), exitHandler());
        const auto result = co_await async::withTimeout(std::move(launch), kProcessStartTimeout, m_clock);
        if (!self) {
            co_return false;
        }
        if (!result) {
            throw std::runtime_error("启动Clash Core进程超时");
        }
        if (!result->value(QStringLiteral("success")).toBool()) {
            throw failureWith(
                QStringLiteral("启动Clash Core进程失败: %1").arg(result->value(QStringLiteral("error")).toString()));
        }

        m_initialized = true;
        co_await m_clock.sleep(kSettleAfterStart);
        if (!self) {
            co_return false;
        }
        try {
            // Only to see that the core talks; whatever it answers is fine.
            co_await async::withTimeout(
                invokeAction(ActionMethod::getIsRunning, QString()), kStartProbeTimeout, m_clock);
        } catch (const std::exception &) {
        }
        if (!self) {
            co_return false;
        }
        runDetached(onStarted, QStringLiteral("在进程启动回调中初始化核心失败"));
        m_logger.info(QStringLiteral("Clash Core进程已启动"));
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("启动Clash Core进程失败: %1").arg(errorText(error)));
        m_initialized = false;
        co_return false;
    }
}

std::function<void(int)> ClashService::exitHandler()
{
    return [self = QPointer<ClashService>(this)](int exitCode) {
        if (self) {
            self->onCoreExited(exitCode);
        }
    };
}

void ClashService::onCoreExited(int exitCode)
{
    m_logger.info(QStringLiteral("libclash-helper进程退出，退出码: %1").arg(exitCode));
    if (exitCode == 0 || !m_onProcessExit) {
        return;
    }
    m_logger.info(QStringLiteral("检测到libclash-helper进程意外退出，触发退出回调"));
    try {
        m_onProcessExit();
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("执行进程退出回调时发生错误: %1").arg(errorText(error)));
    }
}

QCoro::Task<bool> ClashService::initCore(QString homeDirectory)
{
    try {
        m_logger.info(QStringLiteral("初始化Clash核心，主目录: %1").arg(homeDirectory));
        if (!QDir(homeDirectory).exists()) {
            m_logger.info(QStringLiteral("创建Clash主目录: %1").arg(homeDirectory));
            if (!QDir().mkpath(homeDirectory)) {
                throw failureWith(QStringLiteral("无法创建目录 %1").arg(homeDirectory));
            }
        }
        const ActionResult result = co_await invokeAction(ActionMethod::initClash, homeDirectory, kInitCoreTimeout);
        m_logger.info(QStringLiteral("Clash核心初始化结果: %1").arg(dataText(result)));
        co_return result.data &&*result.data == Json(true);
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("初始化Clash核心失败: %1").arg(errorText(error)));
        co_return false;
    }
}

QCoro::Task<bool> ClashService::startup(QString homeDirectory, int logLevel)
{
    try {
        if (m_initialized) {
            // A failed request (no connection, no reply) reads as true in the typed reading,
            // but it means the core is gone: start it again instead of reporting success.
            const ActionResult answer = co_await invokeAction(ActionMethod::getIsInit);
            if (!answer.isError() && answer.dataAsBool()) {
                co_return true;
            }
        }
        Completion<bool> result;
        SocketReadyCallback onSocketReady = socketReadyStep(result, homeDirectory, logLevel);
        const bool ready = co_await initialize(std::move(onSocketReady));
        if (!ready) {
            m_logger.error(QStringLiteral("Socket初始化失败"));
            co_return false;
        }
        const auto started = co_await async::withTimeout(awaitSlot(result), kStartupTimeout, m_clock);
        if (!started) {
            m_logger.error(QStringLiteral("启动ClashService超时"));
            co_return false;
        }
        co_return *started;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("启动ClashService失败: %1").arg(errorText(error)));
        co_return false;
    }
}

// The steps are made outside the coroutines that await with them: a lambda temporary inside
// a co_await expression is destroyed twice by the compiler we build with.
ClashService::SocketReadyCallback ClashService::socketReadyStep(
    Completion<bool> result, QString homeDirectory, int logLevel)
{
    return [this, result, homeDirectory, logLevel] { return startOnSocketReady(result, homeDirectory, logLevel); };
}

ClashService::StartedCallback ClashService::startedStep(Completion<bool> result, QString homeDirectory)
{
    return [this, result, homeDirectory] { return initCoreWhenStarted(result, homeDirectory); };
}

QCoro::Task<> ClashService::startOnSocketReady(Completion<bool> result, QString homeDirectory, int logLevel)
{
    try {
        StartedCallback onStarted = startedStep(result, homeDirectory);
        const bool started = co_await start(logLevel, std::move(onStarted));
        if (!started) {
            m_logger.error(QStringLiteral("进程启动失败"));
            result.complete(false);
        }
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("在Socket回调中启动进程失败: %1").arg(errorText(error)));
        result.complete(false);
    }
}

QCoro::Task<> ClashService::initCoreWhenStarted(Completion<bool> result, QString homeDirectory)
{
    try {
        const bool initialised = co_await initCore(homeDirectory);
        if (initialised) {
            result.complete(true);
        } else {
            m_logger.error(QStringLiteral("核心初始化失败"));
            result.complete(false);
        }
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("在进程启动回调中初始化核心失败: %1").arg(errorText(error)));
        result.complete(false);
    }
}

QCoro::Task<> ClashService::shutdown()
{
    if (!m_initialized) {
        co_return;
    }
    try {
        m_logger.info(QStringLiteral("关闭 ClashService"));
        m_logger.info(QStringLiteral("通过API通知Clash进程关闭..."));
        try {
            auto reply
                = co_await async::withTimeout(invokeAction(ActionMethod::shutdown), kShutdownActionTimeout, m_clock);
            if (!reply) {
                m_logger.warning(QStringLiteral("调用shutdown方法超时"));
                reply = ActionResult::error(ActionMethod::shutdown, QStringLiteral("超时"), QString());
            }
            m_logger.info(QStringLiteral("调用shutdown方法结果: %1").arg(dataText(*reply)));
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("调用 Clash shutdown 失败: %1").arg(errorText(error)));
        }

        m_logger.info(QStringLiteral("尝试正常停止 Clash Core 进程"));
        bool killNeeded = false;
        try {
            const QVariantMap stopped = co_await m_processManager.stop(false);
            if (stopped.value(QStringLiteral("success")).toBool()) {
                m_logger.info(QStringLiteral("正常停止 Clash Core 进程成功"));
            } else {
                m_logger.warning(QStringLiteral("正常停止 Clash Core 进程失败: %1")
                                     .arg(stopped.value(QStringLiteral("error")).toString()));
                m_logger.info(QStringLiteral("尝试强制杀死 Clash Core 进程"));
                co_await m_processManager.killByName();
            }
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("停止 Clash Core 进程失败: %1").arg(errorText(error)));
            killNeeded = true;
        }
        if (killNeeded) {
            m_logger.info(QStringLiteral("尝试强制杀死 Clash Core 进程"));
            try {
                co_await m_processManager.killByName();
            } catch (const std::exception &error) {
                m_logger.error(QStringLiteral("强制杀死 Clash Core 进程失败: %1").arg(errorText(error)));
            }
        }

        m_logger.info(QStringLiteral("关闭 Socket 连接..."));
        closeCurrentConnection();
        co_await m_clock.sleep(kSettleAfterClose);
        resetChannelState();
        m_logger.info(QStringLiteral("ClashService 已关闭，所有状态已重置"));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("关闭 ClashService 时发生错误: %1").arg(errorText(error)));
        resetChannelState();
    }
}

void ClashService::resetChannelState()
{
    m_initialized = false;
    ++m_generation;
    m_inFlight = 0;
    m_resetting = false;
    m_connected = false;
    m_writeLocked = false;
    m_draining = false;
    auto queued = std::exchange(m_sendQueue, {});
    auto lockWaiters = std::exchange(m_lockWaiters, {});
    m_inFlightRequests.clear();
    m_lastSend.clear();
    m_pending.clear();
    m_receiver.clear();
    // Pending replies end by their own time-out. Sends still waiting for their turn have
    // none, so they are told now instead of waiting forever.
    const auto closed = std::make_exception_ptr(std::runtime_error("ClashService 已关闭"));
    for (auto &send : queued) {
        send.outcome.fail(closed);
    }
    for (auto &waiter : lockWaiters) {
        waiter.fail(closed);
    }
}

QCoro::Task<bool> ClashService::isCoreRunning()
{
    if (!m_initialized) {
        co_return false;
    }
    try {
        co_return co_await m_processManager.isRunning();
    } catch (const std::exception &) {
        co_return false;
    }
}

// ---- Typed wrappers ----

QCoro::Task<bool> ClashService::getIsInit() { co_return (co_await invokeAction(ActionMethod::getIsInit)).dataAsBool(); }

QCoro::Task<bool> ClashService::forceGc() { co_return (co_await invokeAction(ActionMethod::forceGc)).dataAsBool(); }

QCoro::Task<QString> ClashService::updateConfig(QString requestJson)
{
    co_return (co_await invokeAction(ActionMethod::updateConfig, requestJson)).dataAsText();
}

QCoro::Task<QString> ClashService::getProfile(QString profileId)
{
    co_return (co_await invokeAction(ActionMethod::getProfile, profileId)).dataAsText();
}

QCoro::Task<QString> ClashService::changeProxy(QString groupName, QString proxyName)
{
    Json request = Json::object();
    request["group-name"] = json::str(groupName);
    request["proxy-name"] = json::str(proxyName);
    co_return (co_await invokeAction(ActionMethod::changeProxy, json::dump(request))).dataAsText();
}

QCoro::Task<QString> ClashService::getTraffic()
{
    co_return (co_await invokeAction(ActionMethod::getTraffic)).dataAsText();
}

QCoro::Task<QString> ClashService::getTotalTraffic()
{
    co_return (co_await invokeAction(ActionMethod::getTotalTraffic)).dataAsText();
}

QCoro::Task<bool> ClashService::resetTraffic()
{
    co_return (co_await invokeAction(ActionMethod::resetTraffic)).dataAsBool();
}

QCoro::Task<QString> ClashService::asyncTestDelay(QString proxyName, QString testUrl)
{
    Json request = Json::object();
    request["proxy-name"] = json::str(proxyName);
    request["test-url"] = json::str(testUrl);
    request["timeout"] = kLatencyTestTimeoutMs;
    co_return (co_await invokeAction(ActionMethod::asyncTestDelay, json::dump(request))).dataAsText();
}

QCoro::Task<QString> ClashService::getConnections()
{
    co_return (co_await invokeAction(ActionMethod::getConnections)).dataAsText();
}

QCoro::Task<bool> ClashService::closeConnections()
{
    co_return (co_await invokeAction(ActionMethod::closeConnections)).dataAsBool();
}

QCoro::Task<bool> ClashService::closeConnection(QString connectionId)
{
    co_return (co_await invokeAction(ActionMethod::closeConnection, connectionId)).dataAsBool();
}

QCoro::Task<bool> ClashService::startListener()
{
    co_return (co_await invokeAction(ActionMethod::startListener)).dataAsBool();
}

QCoro::Task<bool> ClashService::stopListener()
{
    co_return (co_await invokeAction(ActionMethod::stopListener)).dataAsBool();
}
