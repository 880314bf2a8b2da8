#include "installer_command.h"

#include "app/base/async.h"
#include "app/base/clock.h"
#include "app/base/console.h"
#include "app/platform/engine_host.h"
#include "app/utils/process_manager.h"
#include "app/utils/proxy_manager.h"
#include "app_logger.h"
#include "instance_lock.h"
#include "launch_arguments.h"
#include "packages/proxy/method_channel_proxy.h"
#include "path_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace
{
// A plain function, not a lambda: a coroutine lambda's captures go with the lambda object.
QCoro::Task<> runAndExit(InstallerCommand &command, bool uninstall)
{
    int code = InstallerCommand::kDone;
    try {
        // Awaited into a local: g++ 12 miscompiles co_await inside a condition.
        if (uninstall) {
            code = co_await command.uninstall();
        } else {
            code = co_await command.quit();
        }
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("安装程序命令失败: %1").arg(QString::fromUtf8(error.what())));
        code = 1;
    }
    // Posted: with nothing to wait for the command is through before the event loop that the
    // exit ends has started.
    QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
}
} // namespace

InstallerCommand::InstallerCommand(
    QString dataDirectory, ProxyManager &proxyManager, ProcessManager &processManager, Clock &clock)
    : m_dataDirectory(std::move(dataDirectory))
    , m_proxyManager(proxyManager)
    , m_processManager(processManager)
    , m_clock(clock)
{
}

int InstallerCommand::exec(const LaunchArguments &launch)
{
    // A run without a window builds only what the command uses, not the program's services:
    // no tray, no core channel, no configuration.
    PathManager paths;
    // The directory a run of this program uses; the PID file is keyed by it.
    paths.locate();
    AppLogger logger;
    async::reportFailuresTo(&logger);
    EngineHost host(logger);
    host.installPlatformChannels();
    MethodChannelProxy proxyChannel(host.clientMessenger());
    ProxyManager proxyManager(proxyChannel, logger);
    ProcessManager processManager(logger);
    processManager.setCoreExecutable(paths.getClashCorePath());
    processManager.setDataDirectory([&paths] { return paths.basePath(); });
    InstallerCommand command(paths.basePath(), proxyManager, processManager, Clock::system());
    async::startDetached(runAndExit(command, launch.uninstall), QStringLiteral("安装程序命令失败"));
    return QCoreApplication::exec();
}

QCoro::Task<int> InstallerCommand::takeFromHolder(InstanceLock &lock)
{
    const QString directory = QDir::toNativeSeparators(m_dataDirectory);
    // No hand-overs: this run has no window to show a later launch.
    lock.setAnswersHandOvers(false);
    InstanceLock::Outcome outcome = lock.acquire();
    if (outcome == InstanceLock::Outcome::heldElsewhere) {
        const bool agreed = co_await lock.askHolderToQuit(kAnswerTimeout);
        if (!agreed) {
            consoleLine(QStringLiteral("数据目录 %1 正被一个运行中的程序使用，它没有响应退出请求").arg(directory));
            co_return kNoAnswer;
        }
        consoleLine(QStringLiteral("已请求正在运行的程序退出，等待它释放数据目录 %1...").arg(directory));
        outcome = co_await lock.acquireWithin(kPatience, m_clock);
        if (outcome == InstanceLock::Outcome::heldElsewhere) {
            consoleLine(QStringLiteral("正在运行的程序未在 %1 秒内退出").arg(kPatience.count() / 1000));
            co_return kStillRunning;
        }
        if (outcome == InstanceLock::Outcome::acquired) {
            consoleLine(QStringLiteral("正在运行的程序已退出"));
            co_return kDone;
        }
    }
    if (outcome == InstanceLock::Outcome::failed) {
        consoleLine(QStringLiteral("无法使用数据目录: %1").arg(lock.error()));
        co_return kUnusable;
    }
    consoleLine(QStringLiteral("没有程序在数据目录 %1 上运行").arg(directory));
    co_return kDone;
}

QCoro::Task<int> InstallerCommand::quit()
{
    InstanceLock lock(m_dataDirectory);
    const int taken = co_await takeFromHolder(lock);
    if (taken == kDone) {
        co_await stopLeftOverCore();
    }
    // Let go again when `lock` goes: the installer only needed the copy gone.
    co_return taken;
}

QCoro::Task<int> InstallerCommand::uninstall()
{
    InstanceLock lock(m_dataDirectory);
    const int taken = co_await takeFromHolder(lock);
    if (taken != kDone) {
        // Whatever runs over the directory still owns its proxy and its core.
        co_return taken;
    }
    // The restore every start makes: a proxy still pointing at a port of ours is put back,
    // one the user has changed since is left as it is.
    m_proxyManager.setRecordPath(QDir(m_dataDirectory).filePath(QString::fromLatin1(ProxyManager::kRecordFileName)));
    co_await m_proxyManager.restoreLeftOver();
    // Before its PID file goes with the folder: nothing would know of it after.
    co_await stopLeftOverCore();
    removePidFolder();
    co_return kDone;
}

QCoro::Task<> InstallerCommand::stopLeftOverCore()
{
    // A core that outlived its program keeps its executable open against the installer. Stopped
    // only when the PID file names this installation's core, as at every start.
    if (m_processManager.getPidFromFile()) {
        (void)co_await m_processManager.stop(false);
    }
}

void InstallerCommand::removePidFolder()
{
    try {
        // The installation's own folder below the user's runtime directory, never that directory.
        const QString folder = QFileInfo(m_processManager.pidFilePath()).absolutePath();
        if (QDir(folder).removeRecursively()) {
            consoleLine(QStringLiteral("已删除 PID 目录: %1").arg(QDir::toNativeSeparators(folder)));
        } else {
            consoleLine(QStringLiteral("无法删除 PID 目录: %1").arg(QDir::toNativeSeparators(folder)));
        }
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("找不到 PID 目录: %1").arg(QString::fromUtf8(error.what())));
    }
}
