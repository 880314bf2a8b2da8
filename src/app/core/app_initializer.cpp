#include "app_initializer.h"

#include "app/base/async.h"
#include "app/base/clock.h"
#include "app/base/console.h"
#include "app/utils/proxy_manager.h"
#include "app_config_manager.h"
#include "app_logger.h"
#include "clash_manager.h"
#include "clash_service.h"
#include "config_generator.h"
#include "helper_manager.h"
#include "instance_lock.h"
#include "password_manager.h"
#include "path_manager.h"
#include "tray_manager_wrapper.h"
#include "window_ext_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

namespace
{
// The holder answers from its event loop; a busy one still answers well within this.
constexpr int kHandOverTimeoutMs = 2000;
// How long a start made by one of the program's own restarts waits for the program before it to
// let the data directory go. That one ends within a second of starting its successor; a holder
// still there after this is not ending, and is handed over to as on any other start.
constexpr std::chrono::milliseconds kPredecessorPatience { 10000 };

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// On Windows kernelType() would give "winnt", so the name is fixed there.
QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QSysInfo::kernelType();
#endif
}
} // namespace

AppInitializer::AppInitializer(const AppServices &services, ExitFunction exit, LaunchArguments launch)
    : m_services(services)
    , m_exit(exit ? std::move(exit) : ExitFunction([](int code) { QCoreApplication::exit(code); }))
    , m_launch(launch)
{
}

// Defined here, where InstanceLock is a complete type and m_instanceLock can be destroyed.
AppInitializer::~AppInitializer() = default;

QCoro::Task<bool> AppInitializer::initialize()
{
    try {
        m_services.pathManager.initialize();
        // Before anything in the directory is touched: the logs, the system proxy record and
        // the core named by the PID file belong to whichever program holds it.
        // Awaited into a local: g++ 12 miscompiles co_await inside a condition.
        const bool locked = co_await acquireInstanceLock();
        if (!locked) {
            co_return false;
        }
        initializePaths();
        initializeLogger();
        co_await restoreSystemProxy();
        initializeConfiguration();
        m_services.passwordManager.initialize();
        m_services.logger.info(QStringLiteral("密码管理器初始化完成"));
        m_services.logger.info(QStringLiteral("配置生成器初始化完成"));
        co_await initializeCore();
        m_services.trayManager.initialize();
        co_return true;
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("初始化应用失败"), errorText(error));
        co_return false;
    }
}

QCoro::Task<bool> AppInitializer::acquireInstanceLock()
{
    m_instanceLock = std::make_unique<InstanceLock>(m_services.pathManager.basePath());
    // Handing over to the predecessor would end both: it is on its way out.
    InstanceLock::Outcome outcome = m_instanceLock->acquire();
    if (outcome == InstanceLock::Outcome::heldElsewhere && m_launch.followsPredecessor()) {
        consoleLine(QStringLiteral("数据目录仍由上一次运行的程序持有，等待其退出..."));
        outcome = co_await m_instanceLock->acquireWithin(kPredecessorPatience, Clock::system());
    }
    switch (outcome) {
    case InstanceLock::Outcome::acquired:
        // The installer's request ends the program as its own exit paths do: the core stopped,
        // the system proxy put back, the lock let go, which is what the installer waits for.
        QObject::connect(m_instanceLock.get(), &InstanceLock::quitRequested, m_instanceLock.get(), [this] {
            m_services.logger.info(QStringLiteral("收到安装程序的退出请求"));
            requestExit();
        });
        if (!m_instanceLock->error().isEmpty()) {
            consoleLine(QStringLiteral("无法接收其他启动的显示窗口请求: %1").arg(m_instanceLock->error()));
        }
        co_return true;
    case InstanceLock::Outcome::heldElsewhere:
        m_anotherInstanceHolds = true;
        co_return false;
    case InstanceLock::Outcome::failed:
        break;
    }
    // Without the lock nothing tells this start from another one over the same folder (a run
    // as root, a share): going on would let both stop each other's core and restore each
    // other's proxy, and ending silently leaves the user with nothing. The caller says why.
    m_instanceLockFailure = m_instanceLock->error();
    consoleLine(QStringLiteral("无法获取实例锁: %1").arg(m_instanceLockFailure));
    m_instanceLock.reset();
    co_return false;
}

void AppInitializer::exitWithFailure(int code)
{
    if (m_exiting) {
        return;
    }
    m_exiting = true;
    QTimer::singleShot(0, [exit = m_exit, code] { exit(code); });
}

QCoro::Task<bool> AppInitializer::handOverToHolder()
{
    const QString dataDirectory = QDir::toNativeSeparators(m_services.pathManager.basePath());
    InstanceLock lock(m_services.pathManager.basePath());
    const bool shown = co_await lock.askHolderToShow(std::chrono::milliseconds(kHandOverTimeoutMs));
    if (!shown) {
        consoleLine(QStringLiteral("程序已在运行（数据目录 %1），未能显示其窗口，本次启动退出").arg(dataDirectory));
        co_return false;
    }
    consoleLine(QStringLiteral("程序已在运行（数据目录 %1），已显示其窗口，本次启动退出").arg(dataDirectory));
    // Posted: a refused connection answers at once, before the event loop that the exit ends
    // has even started.
    m_exiting = true;
    QTimer::singleShot(0, [exit = m_exit] { exit(0); });
    co_return true;
}

// Creates the data files, so it must not run before the lock is held. The logger is not set up
// yet, hence the console.
void AppInitializer::initializePaths()
{
    m_services.pathManager.initializeDataFiles();
    consoleLine(
        QStringLiteral("应用程序支持目录: %1").arg(QDir::toNativeSeparators(m_services.pathManager.basePath())));
}

void AppInitializer::initializeLogger()
{
    AppLogger &logger = m_services.logger;
    logger.initialize(m_services.pathManager.logPath());
    for (auto type : kAllLogTypes) {
        try {
            logger.cleanLogs(type);
        } catch (const std::exception &error) {
            logger.error(QStringLiteral("清理日志失败: %1").arg(errorText(error)));
        }
    }
    logger.info(QStringLiteral("应用启动"));
    // The first thing a bug report's log must answer: which build wrote it.
    logger.info(QStringLiteral("版本: %1").arg(QCoreApplication::applicationVersion()));
    logger.info(QStringLiteral("系统: %1 %2").arg(platformName(), QSysInfo::prettyProductName()));
    logger.info(QStringLiteral("基础路径: %1").arg(QDir::toNativeSeparators(m_services.pathManager.basePath())));
    logger.setMinLogLevel(LogLevel::info);
    logger.info(QStringLiteral("发布模式已启用，日志级别设置为INFO"));
    resetLogFilters();
}

QCoro::Task<> AppInitializer::restoreSystemProxy()
{
    // Before anything else can set it again: a proxy left pointing at a port no core
    // listens on any more cuts the machine off until someone finds the setting.
    m_services.proxyManager.setRecordPath(
        QDir(m_services.pathManager.basePath()).filePath(QString::fromLatin1(ProxyManager::kRecordFileName)));
    // The record path has to be set first, since the left-over proxy is looked up through it.
    co_await m_services.proxyManager.restoreLeftOver();
}

void AppInitializer::resetLogFilters()
{
    AppLogger &logger = m_services.logger;
    for (auto type : kAllLogTypes) {
        // Turns on app, http and mihomo and explicitly turns off the remaining types, so earlier
        // filter settings do not linger.
        logger.setLogFilter(type, type == LogType::app || type == LogType::http || type == LogType::mihomo);
    }
    logger.setMinLogLevel(LogLevel::info);
    logger.info(QStringLiteral("日志过滤器已重置为默认设置"));
}

// A failure here is logged and start-up goes on, with the log settings left as resetLogFilters set
// them.
void AppInitializer::initializeConfiguration()
{
    if (m_services.appConfigManager.initialize()) {
        m_services.logger.info(QStringLiteral("应用配置管理器初始化成功"));
        applyStoredLogSettings(m_services.appConfigManager.config(), m_services.logger);
    } else {
        m_services.logger.error(QStringLiteral("应用配置管理器初始化失败"));
    }
}

// A missing level counts as "info"; an unknown level or type name is skipped and leaves the
// logger's setting as it was. A filter value that is not a boolean throws and ends the loop: the
// level and the filters before it stay applied, those after it are not read.
void applyStoredLogSettings(const AppConfigModel &config, AppLogger &logger)
{
    try {
        if (const auto level = logLevelFromName(config.minLogLevel.value_or(QStringLiteral("info")))) {
            logger.setMinLogLevel(*level);
        }
        const Json filters = config.logFilters.value_or(Json::object());
        for (const auto &[key, value] : filters.items()) {
            if (const auto type = logTypeFromName(json::qstr(key))) {
                logger.setLogFilter(*type, value.get<bool>());
            }
        }
        logger.info(QStringLiteral("已从配置加载日志设置"));
    } catch (const std::exception &error) {
        logger.error(QStringLiteral("加载日志设置失败"), errorText(error));
    }
}

// Lets no std::exception out, so the program starts without a working core too. The inner try
// covers only the service start; the outer one covers the steps before it, whose failure skips the
// service start altogether.
QCoro::Task<> AppInitializer::initializeCore()
{
    AppLogger &logger = m_services.logger;
    try {
        co_await m_services.clashManager.initializeWithDefaultSettings();
        (void)m_services.passwordManager.getPassword();
        logger.info(QStringLiteral("Windows平台: 跳过Helper程序复制操作"));
        logger.info(QStringLiteral("初始化Clash组件..."));
        try {
            co_await m_services.clashService.startup(m_services.pathManager.mihomoPath(), 3);
            logger.info(QStringLiteral("ClashService启动成功"));
        } catch (const std::exception &error) {
            logger.error(QStringLiteral("ClashService启动失败，尝试继续初始化: %1").arg(errorText(error)));
        }
        logger.info(QStringLiteral("Clash初始化完成"));
    } catch (const std::exception &error) {
        logger.error(QStringLiteral("初始化Clash失败: %1").arg(errorText(error)));
    }
}

// Each step has its own try, so a failing one does not keep the rest from running. The system
// proxy is cleared before the core is shut down; the other way round, the machine would for a
// while point at a port nobody listens on.
QCoro::Task<> AppInitializer::saveAndCleanup()
{
    AppLogger &logger = m_services.logger;
    const auto logFailure = [&logger](const std::exception &error) {
        logger.error(QStringLiteral("应用程序清理过程中出错: %1").arg(errorText(error)));
    };
    logger.info(QStringLiteral("应用程序正在关闭，保存配置并清理资源..."));
    try {
        co_await m_services.proxyManager.clearSystemProxy();
    } catch (const std::exception &error) {
        logFailure(error);
    }
    try {
        // Also when the channel never came up: a core the process table knows still goes.
        co_await m_services.clashService.shutdown();
    } catch (const std::exception &error) {
        logFailure(error);
    }
    try {
        m_services.pathManager.cleanTempFiles();
    } catch (const std::exception &error) {
        logFailure(error);
    }
    try {
        m_services.windowExtManager.removeListener();
    } catch (const std::exception &error) {
        logFailure(error);
    }
    try {
        m_services.trayManager.dispose();
    } catch (const std::exception &error) {
        logFailure(error);
    }
    logger.info(QStringLiteral("应用程序清理完成，准备退出"));
}

QCoro::Task<> AppInitializer::shutdownAndExit()
{
    if (m_exiting) {
        co_return;
    }
    m_exiting = true;
    co_await saveAndCleanup();
    // Before the exit: a program whose event loop ends is gone for the next launch.
    if (m_instanceLock) {
        m_instanceLock->release();
    }
    if (m_restartArguments) {
        // From the program's folder, as a start from its shortcut.
        const bool started = QProcess::startDetached(
            QCoreApplication::applicationFilePath(), *m_restartArguments, QCoreApplication::applicationDirPath());
        if (started) {
            m_services.logger.info(QStringLiteral("已重新启动应用程序: %1").arg(m_restartArguments->join(u' ')));
        } else {
            m_services.logger.error(QStringLiteral("重新启动应用程序失败"));
        }
    }
    m_exit(0);
}

// Returns without waiting for the cleanup. Before startupFinished it only leaves a note, and
// repeated requests collapse into that one.
void AppInitializer::requestExit()
{
    if (!m_startupFinished) {
        m_exitRequestedDuringStartup = true;
        return;
    }
    async::startDetached(shutdownAndExit(), QStringLiteral("应用程序退出失败"));
}

void AppInitializer::startupFinished()
{
    // Must be set before requestExit is called below, which would otherwise just store the request
    // again. An exit asked for during start-up thus runs here: the note is cleared, requestExit
    // finds start-up finished, and shutdownAndExit begins.
    m_startupFinished = true;
    if (m_exitRequestedDuringStartup) {
        m_exitRequestedDuringStartup = false;
        requestExit();
    }
}
