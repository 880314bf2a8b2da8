/*
 * Runs the life of the core process and passes the program's requests to it. A start-up goes
 * startup, startupOnce, initialize, start, initCore: the server socket must be ready first,
 * because the core is launched with its port as an argument. Two of these steps run detached, so
 * their outcome travels back to startupOnce through a shared Completion. m_initialized is the gate
 * for requests; start sets it, and a failed start or a reset clears it. Shutdown runs in the
 * opposite order: ask the core, stop its process, close the connection, reset the state.
 */
#include "clash_service.h"

#include "app/base/async.h"
#include "app/base/single_instance.h"
#include "app/utils/process_manager.h"
#include "app_logger.h"
#include "path_manager.h"

#include <QDir>

#include <stdexcept>

using namespace std::chrono_literals;

namespace
{
constexpr auto kPreloadTimeout = 10s;
constexpr auto kProcessStartTimeout = 10s;
// Covers the whole detached chain once the port is known: 10 s launch, 0.5 s settling, 3 s probe
// and 15 s core initialisation make 28.5 s at worst. Raise it when one of those limits grows, or a
// slow but successful start is reported as timed out.
constexpr auto kStartupTimeout = 30s;
constexpr auto kInitCoreTimeout = 15s;
// Shorter than the 10 s default of invokeAction, so a silent core delays the start by 3 s at most.
// kShutdownActionTimeout cuts the shutdown request short in the same way.
constexpr auto kStartProbeTimeout = 3s;
constexpr auto kShutdownActionTimeout = 3s;
constexpr auto kSettleAfterStart = 500ms;
constexpr auto kSettleAfterClose = 500ms;
constexpr int kLatencyTestTimeoutMs = 5000;

// The counterpart of failureWith: toStdString writes UTF-8 and this reads UTF-8, so Chinese
// messages survive the trip through what().
QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

std::runtime_error failureWith(const QString &text) { return std::runtime_error(text.toStdString()); }

QString dataText(const ActionResult &result) { return result.data ? json::dump(*result.data) : QStringLiteral("null"); }

// Turns the wait on a Completion into a task that withTimeout can take. The slot is passed by
// value, so the coroutine frame holds its own copy even if the caller's one is reset.
template <typename T> QCoro::Task<T> awaitSlot(Completion<T> slot) { co_return co_await slot; }

// A launch outlives whoever gave up on it: when it completes after that, the core it
// started would run untracked by the channel and outlive the program, so it is stopped. Not
// when another start took it meanwhile: a start that joined the same launch is answered
// before this one and is already using that core (`adopted` holds its PID).
QCoro::Task<QVariantMap> stopWhenAbandoned(QCoro::Task<QVariantMap> launch, std::shared_ptr<bool> abandoned,
    std::shared_ptr<qint64> adopted, QPointer<ProcessManager> processes, AppLogger &logger)
{
    // Both flags are read only after this wait, since shutdown or another start may change them
    // while the launch runs. That is why they are shared pointers and not plain values.
    QVariantMap result = co_await launch;
    // A PID of 0 means that no core was taken. Without that test a failed launch, whose missing
    // "pid" also reads as 0, would match. With 4711 in both places the core is in use and must
    // stay; with 4711 against 0 it is nobody's.
    const bool taken = *adopted != 0 && result.value(QStringLiteral("pid")).toLongLong() == *adopted;
    if (taken && *abandoned) {
        logger.info(QStringLiteral("Clash Core进程在启动超时后才启动，已由另一次启动接管"));
    }
    // A launch that failed has nothing to stop, and the process manager may have been destroyed
    // during the wait, which empties the QPointer.
    if (*abandoned && !taken && result.value(QStringLiteral("success")).toBool() && processes) {
        logger.warning(QStringLiteral("Clash Core进程在启动超时后才启动，停止该进程"));
        // Awaited before the result is returned, so a start still waiting for this launch resumes
        // only after the stop has finished. The result still says success, so that start has to
        // check the flag itself.
        const QVariantMap stopped = co_await processes->stop(true);
        logger.info(QStringLiteral("超时启动的Clash Core进程已停止，退出码: %1")
                        .arg(stopped.value(QStringLiteral("exitCode")).toString()));
    }
    co_return result;
}

// The arguments are positional, without option names: port, log directory, log level. Port 50123
// and level 1 give "50123", the directory, "1".
QStringList coreArguments(quint16 port, const QString &logDirectory, int logLevel)
{
    QStringList arguments;
    arguments << QString::number(port) << logDirectory << QString::number(logLevel);
    return arguments;
}

void runDetached(const std::function<QCoro::Task<>()> &callback, const QString &what)
{
    // Callbacks are optional, and calling an empty std::function would throw bad_function_call.
    if (callback) {
        async::startDetached(callback(), what);
    }
}
} // namespace

// m_options must stay declared before m_channel: members are initialised in declaration order, and
// the channel reads its port and peers from m_options because `options` has already been moved
// from.
ClashService::ClashService(AppLogger &logger, PathManager &paths, ProcessManager &processManager, Clock &clock,
    ClashServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
    , m_paths(paths)
    , m_processManager(processManager)
    , m_clock(clock)
    , m_options(std::move(options))
    , m_channel(new CoreChannel(logger, processManager, clock, { m_options.listenPort, m_options.peers }, this))
{
    connect(m_channel, &CoreChannel::messageReceived, this, &ClashService::messageReceived);
}

ClashService::~ClashService() = default;

ClashService &ClashService::getInstance() { return SingleInstance<ClashService>::get(); }

QString ClashService::coreExecutablePath() const
{
    return m_options.coreExecutablePath.isEmpty() ? m_paths.getClashCorePath() : m_options.coreExecutablePath;
}

// ---- Requests ----

QCoro::Task<ActionResult> ClashService::invokeAction(
    ActionMethod method, std::optional<QString> data, std::chrono::milliseconds timeout)
{
    // The two exempt methods reach the channel whatever the state; other requests are answered
    // with an error at once instead of waiting for a time-out.
    if (method != ActionMethod::initClash && method != ActionMethod::getIsInit && !m_initialized) {
        // These two also trigger a reconnect in the background. It only gets the server socket
        // ready and launches no core, and the current request still ends in the error below.
        if (method == ActionMethod::getProxies || method == ActionMethod::getRunTime) {
            m_logger.info(QStringLiteral("尝试自动重新连接..."));
            async::startDetached(reconnectServer(), QStringLiteral("初始化ClashService失败"));
        }
        co_return ActionResult::error(method, QStringLiteral("ClashService 未初始化"), QString());
    }
    co_return co_await m_channel->request(method, std::move(data), timeout);
}

// Unlike invokeAction this has no m_initialized check and turns nothing into an error result: a
// failed write reaches the caller as an exception.
QCoro::Task<> ClashService::sendMessage(QString text, QString caller)
{
    co_await m_channel->sendMessage(std::move(text), std::move(caller));
}

// ---- Start-up and shutdown ----

QCoro::Task<> ClashService::reconnectServer() { co_await initialize(); }

// True means that the socket is ready, not that a core is running: the callback is only started
// here, and m_initialized is left for start to set.
QCoro::Task<bool> ClashService::initialize(SocketReadyCallback onSocketReady)
{
    try {
        // The callback has to run on this path too. startupOnce comes here with m_initialized
        // still true when the core has stopped answering, and the callback is what launches it
        // again.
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
        const auto port = co_await async::withTimeout(m_channel->awaitServerPort(), kPreloadTimeout, m_clock);
        if (!port) {
            m_logger.error(QStringLiteral("预加载超时，重新初始化服务器"));
            // The rebind does not rescue this attempt: the throw below lands in the catch and the
            // caller gets false. A later call waits for the port anew.
            m_channel->rebindIfNotReady();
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
        // This wait has no limit of its own. During startup the port is already known, because
        // initialize has waited for it; a direct caller waits until the socket is bound.
        const quint16 port = co_await m_channel->awaitServerPort();

        // Made absolute so that the path does not depend on the working directory of the core's
        // process.
        const QString logDirectory
            = QDir(QDir(m_paths.logPath()).absoluteFilePath(QStringLiteral("ffi"))).absolutePath();
        if (!QDir().mkpath(logDirectory)) {
            throw failureWith(QStringLiteral("无法创建目录 %1").arg(logDirectory));
        }

        const QStringList arguments = coreArguments(port, logDirectory, logLevel);
        // The service may be destroyed during any wait below. After each one `self` is tested
        // before a member is touched.
        QPointer<ClashService> self(this);
        // One flag with three holders: this call, the wrapper around the launch, and
        // m_launchAbandoned, through which shutdown can set it.
        auto abandoned = std::make_shared<bool>(false);
        m_launchAbandoned = abandoned;
        auto launch = stopWhenAbandoned(m_processManager.start(arguments, coreExecutablePath(), exitHandler()),
            abandoned, m_adoptedPid, QPointer<ProcessManager>(&m_processManager), m_logger);
        // An empty result means that the time ran out. The launch itself goes on, and the flag set
        // next tells its wrapper to stop the core if it still comes up.
        const auto result = co_await async::withTimeout(std::move(launch), kProcessStartTimeout, m_clock);
        if (!result) {
            *abandoned = true;
        }
        if (!self) {
            co_return false;
        }
        // A later start may have stored its own flag here meanwhile. Clearing that one would leave
        // shutdown unable to abandon the newer launch.
        if (m_launchAbandoned == abandoned) {
            m_launchAbandoned.reset();
        }
        if (!result) {
            throw std::runtime_error("启动Clash Core进程超时");
        }
        // Here the launch came back in time, so only shutdown can have set the flag. The wrapper
        // has dealt with the core already, and going on would mark a closed service as
        // initialised.
        if (*abandoned) {
            throw std::runtime_error("ClashService 已关闭");
        }
        if (!result->value(QStringLiteral("success")).toBool()) {
            throw failureWith(
                QStringLiteral("启动Clash Core进程失败: %1").arg(result->value(QStringLiteral("error")).toString()));
        }

        *m_adoptedPid = result->value(QStringLiteral("pid")).toLongLong();
        // Set before the probe, because invokeAction would otherwise refuse getIsRunning without
        // sending it.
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
        // Not awaited, so start returns true while the core may still be initialising. startupOnce
        // learns the real outcome from the Completion.
        runDetached(onStarted, QStringLiteral("在进程启动回调中初始化核心失败"));
        m_logger.info(QStringLiteral("Clash Core进程已启动"));
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("启动Clash Core进程失败: %1").arg(errorText(error)));
        // Also clears a true left by an earlier start, for example when the relaunch of a dead
        // core fails.
        m_initialized = false;
        co_return false;
    }
}

std::function<void(int)> ClashService::exitHandler()
{
    // The process can end after the service is gone, so the handler holds a QPointer and then does
    // nothing.
    return [self = QPointer<ClashService>(this)](int exitCode) {
        if (self) {
            self->onCoreExited(exitCode);
        }
    };
}

void ClashService::onCoreExited(int exitCode)
{
    m_logger.info(QStringLiteral("libclash-helper进程退出，退出码: %1").arg(exitCode));
    // Exit code 0 counts as a normal end and is only logged. For other codes m_initialized also
    // stays as it is; the next startup notices the loss when getIsInit gets no good answer.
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

// Needs a started core that can answer. The home directory is created first, with its missing
// parents, so the core is given a path that exists.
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
        // Only a JSON true counts as success; missing data, null or false makes the initialisation
        // fail.
        co_return result.data &&*result.data == Json(true);
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("初始化Clash核心失败: %1").arg(errorText(error)));
        co_return false;
    }
}

QCoro::Task<bool> ClashService::startup(QString homeDirectory, int logLevel)
{
    // A caller that joins gets the answer of the running start-up, and its own directory and log
    // level are ignored.
    if (m_startupInFlight) {
        m_logger.info(QStringLiteral("ClashService正在启动，等待这次启动的结果"));
        const bool shared = co_await awaitSlot(*m_startupInFlight);
        co_return shared;
    }
    Completion<bool> slot;
    // Stored before the first wait, so that an overlapping call finds it. The copy and `slot` must
    // share one state, since completing `slot` is what answers those who wait on the copy.
    m_startupInFlight = slot;
    QPointer<ClashService> self(this);
    const bool started = co_await startupOnce(std::move(homeDirectory), logLevel);
    // Cleared before the slot is completed: a waiter that resumes and calls startup again must
    // begin a new start-up, not join the finished one.
    if (self) {
        m_startupInFlight.reset();
    }
    // Uses the local slot, not the member, so the waiters get their answer even when the service
    // was destroyed meanwhile.
    slot.complete(started);
    co_return started;
}

QCoro::Task<bool> ClashService::startupOnce(QString homeDirectory, int logLevel)
{
    try {
        if (m_initialized) {
            // A failed request (no connection, no reply) reads as true in the typed reading,
            // but it means the core is gone: start it again instead of reporting success.
            const ActionResult answer = co_await invokeAction(ActionMethod::getIsInit);
            // Both tests are needed. An error, or a core that says it is not initialised, falls
            // through to a full start.
            if (!answer.isError() && answer.dataAsBool()) {
                co_return true;
            }
        }
        // Copies of this slot travel through both callbacks. Whichever step ends the chain
        // completes it, and the wait below picks up the value.
        Completion<bool> result;
        SocketReadyCallback onSocketReady = socketReadyStep(result, homeDirectory, logLevel);
        const bool ready = co_await initialize(std::move(onSocketReady));
        if (!ready) {
            m_logger.error(QStringLiteral("Socket初始化失败"));
            co_return false;
        }
        // Empty means time-out, while a completed false means that a step failed and has already
        // logged why.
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
    // The lambda is not a coroutine itself; it calls one that takes its arguments by value. The
    // coroutine therefore keeps its own copies and does not depend on how long the callback object
    // lives.
    return [this, result, homeDirectory, logLevel] { return startOnSocketReady(result, homeDirectory, logLevel); };
}

ClashService::StartedCallback ClashService::startedStep(Completion<bool> result, QString homeDirectory)
{
    // start tests that the service still exists just before it runs this callback.
    return [this, result, homeDirectory] { return initCoreWhenStarted(result, homeDirectory); };
}

QCoro::Task<> ClashService::startOnSocketReady(Completion<bool> result, QString homeDirectory, int logLevel)
{
    try {
        StartedCallback onStarted = startedStep(result, homeDirectory);
        const bool started = co_await start(logLevel, std::move(onStarted));
        // Only failure completes the slot here. After a successful start initCoreWhenStarted does
        // it, so completing it with true at this point would report success before the core is
        // initialised.
        if (!started) {
            m_logger.error(QStringLiteral("进程启动失败"));
            result.complete(false);
        }
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("在Socket回调中启动进程失败: %1").arg(errorText(error)));
        result.complete(false);
    }
}

// The last link of the chain: each outcome, an exception included, must complete the slot, or
// startupOnce would sit out its full 30 s.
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

QCoro::Task<> ClashService::stopUntrackedCore()
{
    // Done before the process table is consulted, because a launch under way may have no PID yet.
    // The flag makes its wrapper stop the core once it is up.
    if (m_launchAbandoned) {
        *m_launchAbandoned = true;
    }
    if (!m_processManager.childPid()) {
        co_return;
    }
    m_logger.info(QStringLiteral("ClashService 未初始化，停止进程表中的 Clash Core 进程"));
    try {
        const QVariantMap stopped = co_await m_processManager.stop(false);
        if (!stopped.value(QStringLiteral("success")).toBool()) {
            m_logger.warning(QStringLiteral("正常停止 Clash Core 进程失败: %1")
                                 .arg(stopped.value(QStringLiteral("error")).toString()));
        }
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("停止 Clash Core 进程失败: %1").arg(errorText(error)));
    }
}

QCoro::Task<> ClashService::shutdown()
{
    // Without a completed start there is no core to ask through the channel, so only the process
    // side is handled.
    if (!m_initialized) {
        co_await stopUntrackedCore();
        co_return;
    }
    try {
        m_logger.info(QStringLiteral("关闭 ClashService"));
        m_logger.info(QStringLiteral("通过API通知Clash进程关闭..."));
        // Has its own try block so that a failed request does not keep the process from being
        // stopped. m_initialized is still true here, which lets the request pass the gate.
        try {
            auto reply
                = co_await async::withTimeout(invokeAction(ActionMethod::shutdown), kShutdownActionTimeout, m_clock);
            if (!reply) {
                m_logger.warning(QStringLiteral("调用shutdown方法超时"));
                // Gives the log line below a result to read, since `reply` is empty after a
                // time-out.
                reply = ActionResult::error(ActionMethod::shutdown, QStringLiteral("超时"), QString());
            }
            m_logger.info(QStringLiteral("调用shutdown方法结果: %1").arg(dataText(*reply)));
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("调用 Clash shutdown 失败: %1").arg(errorText(error)));
        }

        m_logger.info(QStringLiteral("尝试正常停止 Clash Core 进程"));
        // C++ does not allow co_await inside a catch handler, so the handler only sets this flag
        // and the kill follows after it.
        bool killNeeded = false;
        try {
            const QVariantMap stopped = co_await m_processManager.stop(false);
            if (stopped.value(QStringLiteral("success")).toBool()) {
                m_logger.info(QStringLiteral("正常停止 Clash Core 进程成功"));
            } else {
                m_logger.warning(QStringLiteral("正常停止 Clash Core 进程失败: %1")
                                     .arg(stopped.value(QStringLiteral("error")).toString()));
                m_logger.info(QStringLiteral("尝试强制杀死 Clash Core 进程"));
                // If this kill throws, the catch below sets killNeeded and it is tried once more.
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
        m_channel->closeConnection();
        co_await m_clock.sleep(kSettleAfterClose);
        resetChannelState();
        m_logger.info(QStringLiteral("ClashService 已关闭，所有状态已重置"));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("关闭 ClashService 时发生错误: %1").arg(errorText(error)));
        // The state is reset after an error too; otherwise m_initialized would stay true and
        // requests would still be let through.
        resetChannelState();
    }
}

// The adopted PID is cleared along with the flag, so that a later abandoned launch is not taken
// for a core already in use because the system gave out the same PID again.
void ClashService::resetChannelState()
{
    m_initialized = false;
    *m_adoptedPid = 0;
    m_channel->reset();
}

// Asks the process manager, since m_initialized alone does not show that a core has died. An error
// while asking counts as not running.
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

// As the note in startupOnce says, a failed request reads as true through dataAsBool. Code that
// must tell failure from success should call invokeAction and test isError; this holds for the
// other bool wrappers too.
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
    // Built as JSON rather than by joining strings, so quotes in a name are escaped. The core
    // receives text such as {"group-name":"Auto","proxy-name":"Node 1"}.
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
    // Sent as a number. The 5000 ms stay below the 10000 ms that invokeAction waits, which leaves
    // the core time to report a test that ran out.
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

// The id is sent bare as the request's data, not wrapped in a JSON object as in changeProxy.
QCoro::Task<bool> ClashService::closeConnection(QString connectionId)
{
    co_return (co_await invokeAction(ActionMethod::closeConnection, connectionId)).dataAsBool();
}

QCoro::Task<bool> ClashService::startListener()
{
    co_return (co_await invokeAction(ActionMethod::startListener)).dataAsBool();
}

// Only sends a request: unlike shutdown it leaves the process, the connection and m_initialized
// alone.
QCoro::Task<bool> ClashService::stopListener()
{
    co_return (co_await invokeAction(ActionMethod::stopListener)).dataAsBool();
}
