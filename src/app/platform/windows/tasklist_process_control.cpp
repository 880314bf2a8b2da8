#include "tasklist_process_control.h"

#include "tasklist_parser.h"

#if defined(Q_OS_WIN)
#include "process_identity.h"
#include "tcp_owner.h"
#endif

#include "app/base/async.h"

#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace
{
// Both commands answer within a second on a healthy machine; a hung one must not hang us.
constexpr std::chrono::milliseconds kCommandTimeout { 15000 };

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Gives withTimeout a task to wait on. The slot is taken by value so that the coroutine frame
// holds its own copy. The signal handlers in run hold copies too, so this relies on copies of a
// Completion sharing one result.
QCoro::Task<bool> awaitSlot(Completion<bool> slot) { co_return co_await slot; }

QString consoleText(const QByteArray &bytes) { return QString::fromLocal8Bit(bytes).trimmed(); }

QStringList qtArguments(const std::vector<std::string> &arguments)
{
    QStringList list;
    for (const auto &argument : arguments) {
        list.append(QString::fromStdString(argument));
    }
    return list;
}

std::optional<ProcessControl::Identity> systemIdentity(qint64 pid)
{
#if defined(Q_OS_WIN)
    if (pid <= 0 || pid > 0xffffffffLL) {
        return std::nullopt;
    }
    const auto result = processidentity::identify(static_cast<std::uint32_t>(pid));
    switch (result.lookup) {
    case processidentity::Lookup::gone:
        return std::nullopt;
    case processidentity::Lookup::failed:
        throw std::runtime_error(QStringLiteral("无法查询进程 %1 (错误 %2)").arg(pid).arg(result.error).toStdString());
    case processidentity::Lookup::found:
        break;
    }
    ProcessControl::Identity identity;
    identity.executablePath = QString::fromStdWString(result.executablePath);
    identity.ownedByThisUser = result.ownedByThisUser;
    return identity;
#else
    Q_UNUSED(pid);
    throw std::runtime_error("只有 Windows 能说明进程的映像路径");
#endif
}
} // namespace

TasklistProcessControl::TasklistProcessControl(
    QString tasklistProgram, QString taskkillProgram, IdentifyFunction identify)
    : m_tasklist(std::move(tasklistProgram))
    , m_taskkill(std::move(taskkillProgram))
    , m_identify(identify ? std::move(identify) : IdentifyFunction(systemIdentity))
{
}

QCoro::Task<std::optional<ProcessControl::Identity>> TasklistProcessControl::identify(qint64 pid)
{
    co_return m_identify(pid);
}

// The parameters are taken by value because they must survive the suspensions below. Start and
// finish have separate limits of 15 seconds, so a call can wait for about 30 seconds in total.
QCoro::Task<TasklistProcessControl::Output> TasklistProcessControl::run(QString program, QStringList arguments)
{
    // Our waits resume inside the process's own signals, so it must outlive this frame a little.
    const std::unique_ptr<QProcess, DeleteLater> owner(new QProcess);
    QProcess &process = *owner;
    // Connected before the start: a program that cannot start reports so at once.
    Completion<bool> started;
    // Also connected before the start, so a command that ends while the start is still being
    // awaited is not missed.
    Completion<bool> finished;
    QObject::connect(&process, &QProcess::started, [started]() mutable { started.complete(true); });
    QObject::connect(&process, &QProcess::errorOccurred, [started](QProcess::ProcessError error) mutable {
        // Other errors do not mean that the start failed. A crash, for example, arrives through
        // finished and is caught by the exit status check.
        if (error == QProcess::FailedToStart) {
            started.complete(false);
        }
    });
    QObject::connect(&process, &QProcess::finished, [finished]() mutable { finished.complete(true); });
    process.start(program, arguments, QIODevice::ReadOnly);

    const auto didStart = co_await async::withTimeout(awaitSlot(started), kCommandTimeout);
    // An empty result means that the wait timed out, and false means that the program failed to
    // start.
    if (!didStart || !*didStart) {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(program, process.errorString()).toStdString());
    }
    const auto didFinish = co_await async::withTimeout(awaitSlot(finished), kCommandTimeout);
    // This slot is completed only with true, so an empty result, the time-out, is the one case to
    // test.
    if (!didFinish) {
        process.kill();
        throw std::runtime_error(QStringLiteral("%1: 执行超时").arg(program).toStdString());
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(program, process.errorString()).toStdString());
    }
    Output output;
    // Passed on without judgement: the kill methods report it to their caller, and imageName
    // ignores it and relies on the printed rows.
    output.exitCode = process.exitCode();
    output.standardOutput = process.readAllStandardOutput();
    output.standardError = process.readAllStandardError();
    co_return output;
}

QCoro::Task<std::optional<QString>> TasklistProcessControl::imageName(qint64 pid)
{
    if (pid <= 0) {
        co_return std::nullopt;
    }
    QStringList arguments;
    for (const auto &argument : tasklist::pidQueryArguments(pid)) {
        arguments.append(QString::fromStdString(argument));
    }
    const Output output = co_await run(m_tasklist, arguments);
    // The raw bytes are parsed first, and just the name found is then decoded from the local code
    // page.
    const auto name = tasklist::imageNameForPid(output.standardOutput.toStdString(), pid);
    if (!name) {
        co_return std::nullopt;
    }
    co_return QString::fromLocal8Bit(name->data(), static_cast<qsizetype>(name->size()));
}

QCoro::Task<ProcessControl::CommandResult> TasklistProcessControl::killPid(qint64 pid, bool force)
{
    if (pid <= 0) {
        // Reported as a failed command with exit code 1, although taskkill is not started.
        co_return CommandResult::of(1, QStringLiteral("无效的 PID: %1").arg(pid));
    }
    QStringList arguments;
    if (force) {
        // Without /F, taskkill asks the process to close, and the process may not comply.
        arguments.append(QStringLiteral("/F"));
    }
    arguments << QStringLiteral("/PID") << QString::number(pid);
    const Output output = co_await run(m_taskkill, arguments);
    co_return CommandResult::of(output.exitCode, consoleText(output.standardError));
}

QCoro::Task<ProcessControl::CommandResult> TasklistProcessControl::killByExecutable(QString executablePath)
{
    const QString imageName = QFileInfo(executablePath).fileName();
    const Output listing
        = co_await run(m_tasklist, qtArguments(tasklist::imageQueryArguments(imageName.toStdString())));
    const auto pids = tasklist::pidsForImageName(listing.standardOutput.toStdString(), imageName.toStdString());
    int killed = 0;
    QStringList failures;
    for (const std::int64_t pid : pids) {
        if (!runsOurExecutable([this, pid] { return m_identify(pid); }, executablePath)) {
            continue;
        }
        QStringList arguments;
        arguments << QStringLiteral("/F") << QStringLiteral("/PID") << QString::number(pid);
        const Output output = co_await run(m_taskkill, arguments);
        if (output.exitCode == 0) {
            ++killed;
        } else {
            failures.append(QStringLiteral("PID %1: %2").arg(pid).arg(consoleText(output.standardError)));
        }
    }
    if (!failures.isEmpty()) {
        co_return CommandResult::of(1, failures.join(QStringLiteral("; ")));
    }
    if (killed == 0) {
        co_return CommandResult::of(128, QStringLiteral("ERROR: The process \"%1\" not found.").arg(imageName));
    }
    co_return CommandResult::of(0);
}

bool TasklistProcessControl::ownsLoopbackConnection(qint64 pid, quint16 peerPort, quint16 serverPort)
{
#if defined(Q_OS_WIN)
    // The row sought is the peer's own end of the connection. For peer port 50000 and server port
    // 9090 it has local port 50000 and remote port 9090, and its owner must equal pid.
    const auto owner = tcpowner::loopbackConnectionOwner(peerPort, serverPort);
    return owner && pid > 0 && static_cast<qint64>(*owner) == pid;
#else
    Q_UNUSED(pid);
    Q_UNUSED(peerPort);
    Q_UNUSED(serverPort);
    return false;
#endif
}
