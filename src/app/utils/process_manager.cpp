#include "process_manager.h"

#include "app/base/single_instance.h"
#include "pid_file.h"

#include "app/base/async.h"
#include "app/platform/child_process_guard.h"
#include "app/platform/process_control.h"
#include "app/platform/user_runtime_directory.h"

#if defined(Q_OS_WIN)
#include "app/platform/windows/console_interrupt.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace
{
QString processName() { return QString::fromLatin1(ProcessManager::kProcessName); }

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The text's key differs by caller: most failures use "error", while killByName reports a kill
// without effect under "message".
QVariantMap failure(const QString &key, const QString &text)
{
    return { { QStringLiteral("success"), false }, { key, text } };
}

QVariantMap failure(const QString &text) { return failure(QStringLiteral("error"), text); }

// Built outside the coroutines: the compiler we use miscopies braced temporaries inside them.
QVariantMap succeeded(const QString &key, const QVariant &value)
{
    QVariantMap result;
    result.insert(QStringLiteral("success"), true);
    result.insert(key, value);
    return result;
}

// A core killed by a signal reports the negated signal number, so that it never reads as a
// clean exit.
int observedExitCode(int exitCode, QProcess::ExitStatus status)
{
#if defined(Q_OS_UNIX)
    if (status == QProcess::CrashExit) {
        // A child ended by signal 9 gives -9. A crash that comes with code 0 gives -1, since
        // negating 0 would look like success.
        return exitCode > 0 ? -exitCode : -1;
    }
#else
    Q_UNUSED(status);
#endif
    return exitCode;
}

// Turns a Completion into a task, which async::withTimeout can race against the clock. The
// parameter is taken by value, so the coroutine frame holds its own handle while it is suspended.
QCoro::Task<int> awaitExit(Completion<int> exited) { co_return co_await exited; }

QCoro::Task<QVariantMap> awaitStart(Completion<QVariantMap> started) { co_return co_await started; }

} // namespace

ProcessManager::ProcessManager(
    LogSink &logger, QString pidFilePath, std::shared_ptr<ProcessControl> control, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
    , m_pidFilePath(std::move(pidFilePath))
    , m_control(control ? std::move(control) : std::shared_ptr<ProcessControl>(ProcessControl::createDefault()))
    , m_guard(ChildProcessGuard::createDefault())
    , m_clock(clock)
{
}

ProcessManager::~ProcessManager()
{
    // The program's instance lives for the whole process; private instances (tests) take
    // their child with them, without reporting its exit to a caller that is going away.
    for (auto &[name, record] : m_processes) {
        if (QProcess *process = record->process) {
            // Must precede the kill: otherwise finished would run onProcessFinished, and with it
            // the exit callback, on a half-destroyed manager.
            process->disconnect(this);
            process->kill();
            process->waitForFinished(1000);
            delete process;
        }
    }
}

ProcessManager &ProcessManager::getInstance() { return SingleInstance<ProcessManager>::get(); }

QString ProcessManager::pidFilePath()
{
    if (m_pidFilePath.isEmpty()) {
        // Keyed by the data directory, the one the instance lock guards, so that two copies of
        // the program keep apart.
        const QString installation = m_dataDirectory ? m_dataDirectory() : QString();
        if (installation.isEmpty()) {
            throw std::runtime_error("数据目录尚未确定，无法确定 PID 文件的位置");
        }
        const auto resolved = UserRuntimeDirectory::resolve(installation);
        for (const QString &refusal : resolved.refusals) {
            m_logger.warning(QStringLiteral("PID 文件目录: %1").arg(refusal));
        }
        if (resolved.directory.isEmpty()) {
            throw std::runtime_error("找不到只属于当前用户的目录来存放 PID 文件");
        }
        m_pidFilePath = QDir(resolved.directory).filePath(processName() + QStringLiteral(".pid"));
        m_logger.info(QStringLiteral("PID 文件: %1").arg(QDir::toNativeSeparators(m_pidFilePath)));
    }
    return m_pidFilePath;
}

std::optional<qint64> ProcessManager::childPid() const
{
    if (const auto it = m_processes.find(processName()); it != m_processes.end()) {
        return it->second->pid;
    }
    // During a launch the child may already run although its record enters m_processes only after
    // the start was confirmed. Its PID is taken from the QProcess, which reports 0 until there is
    // one.
    if (m_launching && m_launching->process) {
        const qint64 pid = m_launching->process->processId();
        if (pid > 0) {
            return pid;
        }
    }
    return std::nullopt;
}

bool ProcessManager::isChildConnection(quint16 peerPort, quint16 serverPort) const
{
    const auto pid = childPid();
    // Without a child the answer is false and the control is not asked.
    return pid && m_control->ownsLoopbackConnection(*pid, peerPort, serverPort);
}

QCoro::Task<QVariantMap> ProcessManager::start(QStringList arguments, QString executablePath, ExitCallback onExit)
{
    // A second caller joins the launch in progress and gets its result. Its own arguments, path
    // and exit callback are not used.
    if (m_startInFlight) {
        m_logger.info(QStringLiteral("进程 %1 正在启动，等待这次启动的结果").arg(processName()));
        const QVariantMap shared = co_await awaitStart(*m_startInFlight);
        co_return shared;
    }
    Completion<QVariantMap> slot;
    // Set before the first suspension below, so that a call arriving while launch waits finds it.
    m_startInFlight = slot;
    // The manager can be destroyed while launch is suspended. Members are touched after that only
    // if this pointer is still set; slot and result are locals and remain valid.
    QPointer<ProcessManager> self(this);
    QVariantMap result;
    try {
        result = co_await launch(std::move(arguments), std::move(executablePath), std::move(onExit));
    } catch (const std::exception &error) {
        result = failure(QStringLiteral("启动进程失败: %1").arg(errorText(error)));
    }
    if (self) {
        // Cleared before the slot completes: a waiter that resumes and calls start again must
        // begin a new launch, not join the finished one.
        m_startInFlight.reset();
    }
    slot.complete(result);
    co_return result;
}

QCoro::Task<QVariantMap> ProcessManager::launch(QStringList arguments, QString executablePath, ExitCallback onExit)
{
    const QString name = processName();
    m_logger.debug(QStringLiteral("启动进程: %1, 可执行文件: %2").arg(name, executablePath));
    // What is started here is this installation's core; a left-over one must run the same file.
    m_coreExecutable = executablePath;
    const bool running = co_await isRunning();
    if (running && (m_processes.contains(name) || m_launching)) {
        m_logger.warning(QStringLiteral("进程 %1 已经在运行").arg(name));
        co_return failure(QStringLiteral("进程已经在运行"));
    }
    if (running) {
        // A core left by an earlier run holds the ports and the PID file; without stopping it
        // here every start would fail until the user killed it by hand. The stop returns once
        // it has gone, so two cores never run side by side.
        m_logger.warning(QStringLiteral("停止上次运行遗留的进程 %1").arg(name));
        const QVariantMap stopped = co_await stop(false);
        if (!stopped.value(QStringLiteral("success")).toBool()) {
            const QString reason = stopped.value(QStringLiteral("error")).toString();
            m_logger.error(QStringLiteral("无法停止上次运行遗留的进程 %1: %2").arg(name, reason));
            co_return failure(QStringLiteral("无法停止上次运行遗留的进程: %1").arg(reason));
        }
    }
    try {
        const QString pidDirectory = QFileInfo(pidFilePath()).absolutePath();
        if (!QDir().mkpath(pidDirectory)) {
            throw std::runtime_error(QStringLiteral("无法创建目录 %1").arg(pidDirectory).toStdString());
        }

        auto record = std::make_shared<Record>();
        record->onExit = std::move(onExit);
        auto *process = new QProcess(this);
        record->process = process;
        process->setProgram(executablePath);
        process->setArguments(arguments);

        // Everything is connected before the start, so that no early output or exit is missed.
        Completion<bool> started;
        connect(process, &QProcess::started, this, [started]() mutable { started.complete(true); });
        connect(process, &QProcess::errorOccurred, this, [started](QProcess::ProcessError error) mutable {
            if (error == QProcess::FailedToStart) {
                started.complete(false);
            }
        });
        connect(process, &QProcess::finished, this, [this, record](int exitCode, QProcess::ExitStatus status) {
            onProcessFinished(record, observedExitCode(exitCode, status));
        });
        connect(process, &QProcess::readyReadStandardOutput, this, [this, record] { logOutput(*record, false); });
        connect(process, &QProcess::readyReadStandardError, this, [this, record] { logOutput(*record, true); });

        m_guard->prepare(*process);
        m_launching = record;
        process->start();
        const bool didStart = co_await started;
        if (m_launching == record) {
            m_launching.reset();
        }
        if (!didStart) {
            const QString reason = process->errorString();
            process->disconnect(this);
            process->deleteLater();
            throw std::runtime_error(reason.toStdString());
        }
        record->pid = process->processId();
        QString unguarded;
        if (!m_guard->adopt(record->pid, &unguarded) && !m_reportedUnguardedChild) {
            // Started all the same: the shutdown sequence still stops it; only a crash of the
            // program would leave it behind.
            m_reportedUnguardedChild = true;
            m_logger.warning(QStringLiteral("无法将进程 %1 绑定到本程序的生命周期: %2").arg(name, unguarded));
        }
        // From here on the child is ours to stop, also when its PID file cannot be written.
        m_processes[name] = record;
        QString pidFileError;
        try {
            writePidFile(record->pid);
        } catch (const std::exception &error) {
            pidFileError = errorText(error);
        }
        if (!pidFileError.isEmpty()) {
            // Without its PID file a later run could not find this core again: it does not stay.
            (void)co_await stop(true);
            throw std::runtime_error(QStringLiteral("无法写入 PID 文件: %1").arg(pidFileError).toStdString());
        }
        m_logger.info(QStringLiteral("进程 %1 启动成功，PID: %2").arg(name).arg(record->pid));
        co_return succeeded(QStringLiteral("pid"), record->pid);
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("启动进程失败: %1").arg(errorText(error));
        m_logger.error(text);
        co_return failure(text);
    }
}

// Handles the end of the child whether it was asked to stop or ended by itself: the PID file and
// the map entry go first, then the exit callback runs, then waiters are released. The callback
// thus sees a manager without a registered child and may start a new one.
void ProcessManager::onProcessFinished(const std::shared_ptr<Record> &record, int exitCode)
{
    const QString name = processName();
    m_logger.info(QStringLiteral("进程 %1 退出，退出码: %2").arg(name).arg(exitCode));
    removePidFileLogged(QStringLiteral("清理 PID 文件失败: %1"));
    // The entry is erased only if it still belongs to this record; a late exit must not drop a
    // child registered since under the same name.
    if (const auto it = m_processes.find(name); it != m_processes.end() && it->second == record) {
        m_processes.erase(it);
    }
    if (record->process) {
        // This runs inside the process's own finished signal, so deleting it directly would
        // destroy the sender during its emission.
        record->process->deleteLater();
    }
    if (record->onExit) {
        // An error from the callback stops here. If it escaped, exited would not complete, and a
        // waiting stop would run into its timeout.
        try {
            record->onExit(exitCode);
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("进程退出回调失败: %1").arg(errorText(error)));
        }
    }
    // Last, so that a stop waiting for this exit resumes after all the bookkeeping above.
    record->exited.complete(exitCode);
}

void ProcessManager::logOutput(Record &record, bool standardError)
{
    QProcess *process = record.process;
    if (!process) {
        return;
    }
    const QByteArray bytes = standardError ? process->readAllStandardError() : process->readAllStandardOutput();
    // Each stream has its own decoder, which keeps an incomplete character between reads. If a
    // read ends after E4 B8, the first two of the three bytes E4 B8 AD, they are held back until
    // AD arrives. Sharing one decoder would mix the halves of both streams.
    QStringDecoder &decoder = standardError ? record.stderrDecoder : record.stdoutDecoder;
    const QString stream = standardError ? QStringLiteral("STDERR") : QStringLiteral("STDOUT");
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // The core's output is UTF-8; anything else is reported, not guessed at.
        m_logger.error(QStringLiteral("[%1] [%2] 输出不是有效的 UTF-8 文本").arg(processName(), stream));
        // The new decoder drops the error state and any held bytes, so the next read is judged by
        // itself. The text of the failing read is not logged.
        decoder = QStringDecoder(QStringDecoder::Utf8);
        return;
    }
    // A read that brought just part of a character decodes to nothing yet.
    if (text.isEmpty()) {
        return;
    }
    const QString line = QStringLiteral("[%1] [%2] %3").arg(processName(), stream, text);
    if (standardError) {
        m_logger.warning(line);
    } else {
        m_logger.info(line);
    }
}

QCoro::Task<ProcessManager::PidCheck> ProcessManager::checkPid(qint64 pid)
{
    std::optional<ProcessControl::Identity> identity;
    try {
        identity = co_await m_control->identify(pid);
    } catch (const std::exception &error) {
        m_lastCheckError = errorText(error);
        m_logger.warning(QStringLiteral("检查进程是否存在失败: %1").arg(m_lastCheckError));
        co_return PidCheck::unknown;
    }
    if (!identity) {
        co_return PidCheck::notOurs;
    }
    // Ending, its executable can no longer be read, yet it may still hold the core's ports. It
    // counts as ours until it has gone: waiting for it, or asking a dying process to end, harms
    // no one, and a core started beside it could find its ports taken.
    if (identity->ending && identity->ownedByThisUser) {
        co_return PidCheck::ours;
    }
    // Anyone can name a process "libclash-helper.exe", and a second installation runs a core
    // of that name too: only this user's process running this installation's core is ours.
    if (!identity->ownedByThisUser || !ProcessControl::sameExecutable(identity->executablePath, m_coreExecutable)) {
        m_logger.info(QStringLiteral("PID %1 不是本程序的核心进程（%2），不予处理")
                          .arg(pid)
                          .arg(identity->ownedByThisUser
                                  ? (identity->executablePath.isEmpty() ? QStringLiteral("无法读取其可执行文件")
                                                                        : identity->executablePath)
                                  : QStringLiteral("属于其他用户")));
        co_return PidCheck::notOurs;
    }
    co_return PidCheck::ours;
}

QString ProcessManager::uncheckedText(qint64 pid) const
{
    return QStringLiteral("无法确认 PID %1 是否为本程序的核心进程: %2").arg(pid).arg(m_lastCheckError);
}

QCoro::Task<bool> ProcessManager::isRunning()
{
    const QString name = processName();
    if (m_processes.contains(name)) {
        co_return true;
    }
    const auto pid = getPidFromFile();
    if (!pid) {
        co_return false;
    }
    const PidCheck check = co_await checkPid(*pid);
    if (check == PidCheck::ours) {
        m_logger.info(QStringLiteral("检测到孤立进程: %1, PID: %2").arg(name).arg(*pid));
        co_return true;
    }
    if (check == PidCheck::unknown) {
        // It may still run: counted as running, so that a start goes through the stop of the
        // left-over core, which reports that it cannot tell, instead of starting a second one.
        m_logger.warning(uncheckedText(*pid));
        co_return true;
    }
    try {
        removePidFile();
        m_logger.info(QStringLiteral("清理无效的 PID 文件: %1").arg(pidFilePath()));
    } catch (const std::exception &error) {
        m_logger.warning(QStringLiteral("清理无效的 PID 文件失败: %1").arg(errorText(error)));
    }
    co_return false;
}

std::optional<qint64> ProcessManager::getPidFromFile()
{
    try {
        return PidFile(pidFilePath()).read();
    } catch (const std::exception &error) {
        m_logger.warning(QStringLiteral("从 PID 文件获取 PID 失败: %1").arg(errorText(error)));
        return std::nullopt;
    }
}

namespace
{
// On Windows terminate() posts a close message to the process's windows, and the core, a
// console program, has none: it would wait out the whole stop time-out.
void askToEnd(QProcess &process)
{
#if defined(Q_OS_WIN)
    if (consoleinterrupt::interrupt(static_cast<unsigned long>(process.processId()))) {
        return;
    }
#endif
    process.terminate();
}
} // namespace

QCoro::Task<QVariantMap> ProcessManager::stop(bool force)
{
    const QString name = processName();
    m_logger.info(QStringLiteral("停止进程: %1, 强制: %2").arg(name, boolText(force)));
    try {
        if (const auto it = m_processes.find(name); it != m_processes.end()) {
            const std::shared_ptr<Record> record = it->second;
            if (QProcess *process = record->process) {
                if (force) {
                    process->kill();
                } else {
                    askToEnd(*process);
                }
            }
            int exitCode = 0;
            const auto code = co_await async::withTimeout(awaitExit(record->exited), kStopTimeout, m_clock);
            if (code) {
                exitCode = *code;
            } else {
                m_logger.warning(QStringLiteral("进程 %1 停止超时，强制终止").arg(name));
                if (QProcess *process = record->process) {
                    process->kill();
                }
                exitCode = -1;
            }
            removePidFileLogged(QStringLiteral("清理 PID 文件失败: %1"));
            if (const auto again = m_processes.find(name); again != m_processes.end() && again->second == record) {
                m_processes.erase(again);
            }
            m_logger.info(QStringLiteral("进程 %1 已停止，退出码: %2").arg(name).arg(exitCode));
            co_return succeeded(QStringLiteral("exitCode"), exitCode);
        }

        if (const auto pid = getPidFromFile()) {
            const PidCheck check = co_await checkPid(*pid);
            if (check == PidCheck::ours) {
                m_logger.info(QStringLiteral("检测到孤立进程: %1, PID: %2，尝试停止").arg(name).arg(*pid));
                co_return co_await stopByPidFile(force);
            }
            if (check == PidCheck::unknown) {
                // The file stays: a later try may tell.
                const QString text = uncheckedText(*pid);
                m_logger.error(text);
                co_return failure(text);
            }
            try {
                removePidFile();
                m_logger.info(QStringLiteral("清理无效的 PID 文件: %1").arg(pidFilePath()));
            } catch (const std::exception &error) {
                m_logger.warning(QStringLiteral("清理无效的 PID 文件失败: %1").arg(errorText(error)));
            }
        }
        m_logger.warning(QStringLiteral("进程 %1 未在运行").arg(name));
        co_return failure(QStringLiteral("进程未在运行"));
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("停止进程失败: %1").arg(errorText(error));
        m_logger.error(text);
        co_return failure(text);
    }
}

QCoro::Task<QVariantMap> ProcessManager::stopByPidFile(bool force)
{
    try {
        const PidFile file(pidFilePath());
        if (!file.exists()) {
            co_return failure(QStringLiteral("PID 文件不存在"));
        }
        const auto pid = file.read();
        if (!pid) {
            co_return failure(QStringLiteral("PID 文件格式错误"));
        }
        const PidCheck check = co_await checkPid(*pid);
        if (check == PidCheck::unknown) {
            co_return failure(uncheckedText(*pid));
        }
        if (check == PidCheck::notOurs) {
            removePidFile();
            co_return failure(QStringLiteral("进程不存在"));
        }
        // The request only asks; a core that ignores it (or one that cannot be asked, as a
        // console program on Windows) would go on running beside the next one, untracked. As
        // with our own child: wait, then kill, then wait again. The PID file stays until it
        // has gone.
        const auto result = co_await m_control->killPid(*pid, force);
        bool gone = false;
        if (result.exitCode == 0) {
            gone = co_await waitUntilGone(*pid);
        }
        int exitCode = 0;
        if (!gone && !force) {
            m_logger.warning(QStringLiteral("进程 %1 停止超时，强制终止").arg(processName()));
            (void)co_await m_control->killPid(*pid, true);
            gone = co_await waitUntilGone(*pid);
            exitCode = -1;
        }
        if (!gone) {
            m_logger.error(QStringLiteral("孤立进程 %1 (PID %2) 无法停止").arg(processName()).arg(*pid));
            co_return failure(QStringLiteral("孤立进程无法停止 (PID %1)").arg(*pid));
        }
        removePidFile();
        co_return succeeded(QStringLiteral("exitCode"), exitCode);
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("通过 PID 文件停止进程失败: %1").arg(errorText(error));
        m_logger.error(text);
        co_return failure(text);
    }
}

QCoro::Task<bool> ProcessManager::waitUntilGone(qint64 pid)
{
    const QDateTime deadline = m_clock.now().addMSecs(kStopTimeout.count());
    for (;;) {
        // Only a process known to be no longer there has gone; an unanswered query has not.
        const PidCheck check = co_await checkPid(pid);
        if (check == PidCheck::notOurs) {
            co_return true;
        }
        if (m_clock.now() >= deadline) {
            co_return false;
        }
        co_await m_clock.sleep(kGonePollInterval);
    }
}

QCoro::Task<QVariantMap> ProcessManager::killByName()
{
    const QString name = processName();
    m_logger.info(QStringLiteral("尝试杀死进程: %1, 强制: true").arg(name));
    try {
        if (m_processes.contains(name)) {
            m_logger.info(QStringLiteral("通过内部进程管理停止进程: %1").arg(name));
            co_return co_await stop(true);
        }
        m_logger.info(QStringLiteral("使用taskkill命令查找并杀死进程: %1").arg(name));
        bool success = false;
        if (m_coreExecutable.isEmpty()) {
            // Without knowing our core's file, every process of that name is someone else's.
            m_logger.warning(QStringLiteral("未知本程序的核心路径，不按名称杀死进程"));
        } else {
            try {
                const auto result = co_await m_control->killByExecutable(m_coreExecutable);
                success = result.exitCode == 0;
                if (!success) {
                    m_logger.warning(QStringLiteral("taskkill命令执行失败: %1").arg(result.errorText));
                }
            } catch (const std::exception &error) {
                m_logger.error(QStringLiteral("执行taskkill命令失败: %1").arg(errorText(error)));
            }
        }
        if (PidFile(pidFilePath()).exists()) {
            try {
                removePidFile();
                m_logger.info(QStringLiteral("删除PID文件: %1").arg(pidFilePath()));
            } catch (const std::exception &error) {
                m_logger.warning(QStringLiteral("清理PID文件失败: %1").arg(errorText(error)));
            }
        }
        if (success) {
            co_return succeeded(QStringLiteral("message"), QStringLiteral("进程已杀死"));
        }
        co_return failure(QStringLiteral("message"), QStringLiteral("找不到进程或杀死失败"));
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("杀死进程失败: %1").arg(errorText(error));
        m_logger.error(text);
        co_return failure(text);
    }
}

void ProcessManager::writePidFile(qint64 pid) { PidFile(pidFilePath()).write(pid); }

void ProcessManager::removePidFile() { PidFile(pidFilePath()).remove(); }

// For callers whose own work must go on when the removal fails. The text needs a %1, which takes
// the error.
void ProcessManager::removePidFileLogged(const QString &failureText)
{
    try {
        removePidFile();
    } catch (const std::exception &error) {
        m_logger.warning(failureText.arg(errorText(error)));
    }
}
