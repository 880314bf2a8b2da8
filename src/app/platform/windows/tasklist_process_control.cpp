#include "tasklist_process_control.h"

#include "tasklist_parser.h"

#include <QCoroProcess>
#include <QProcess>

#include <chrono>
#include <stdexcept>

namespace
{
// Both commands answer within a second on a healthy machine; a hung one must not hang us.
constexpr std::chrono::milliseconds kCommandTimeout{15000};

QString consoleText(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes).trimmed();
}
} // namespace

TasklistProcessControl::TasklistProcessControl(QString tasklistProgram, QString taskkillProgram)
    : m_tasklist(std::move(tasklistProgram))
    , m_taskkill(std::move(taskkillProgram))
{
}

QCoro::Task<TasklistProcessControl::Output> TasklistProcessControl::run(QString program, QStringList arguments)
{
    QProcess process;
    auto coProcess = qCoro(process);
    if (!co_await coProcess.start(program, arguments, QIODevice::ReadOnly, kCommandTimeout)) {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(program, process.errorString()).toStdString());
    }
    // QCoro answers false also for a process that finished before we asked.
    const bool finished = co_await coProcess.waitForFinished(kCommandTimeout);
    if (!finished && process.state() != QProcess::NotRunning) {
        process.kill();
        co_await coProcess.waitForFinished(kCommandTimeout);
        throw std::runtime_error(QStringLiteral("%1: 执行超时").arg(program).toStdString());
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(program, process.errorString()).toStdString());
    }
    co_return Output{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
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
    const auto name = tasklist::imageNameForPid(output.standardOutput.toStdString(), pid);
    if (!name) {
        co_return std::nullopt;
    }
    co_return QString::fromLocal8Bit(name->data(), static_cast<qsizetype>(name->size()));
}

QCoro::Task<ProcessControl::CommandResult> TasklistProcessControl::killPid(qint64 pid, bool force)
{
    if (pid <= 0) {
        co_return CommandResult{1, QStringLiteral("无效的 PID: %1").arg(pid)};
    }
    QStringList arguments;
    if (force) {
        arguments.append(QStringLiteral("/F"));
    }
    arguments << QStringLiteral("/PID") << QString::number(pid);
    const Output output = co_await run(m_taskkill, arguments);
    co_return CommandResult{output.exitCode, consoleText(output.standardError)};
}

QCoro::Task<ProcessControl::CommandResult> TasklistProcessControl::killByImageName(QString name)
{
    QStringList arguments;
    arguments << QStringLiteral("/F") << QStringLiteral("/IM") << name;
    const Output output = co_await run(m_taskkill, arguments);
    co_return CommandResult{output.exitCode, consoleText(output.standardError)};
}
