#include "directory_opener.h"

#include "app/base/single_instance.h"
#include <QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

DirectoryOpener &DirectoryOpener::getInstance() { return SingleInstance<DirectoryOpener>::get(); }

ProcessDirectoryOpener::ProcessDirectoryOpener(QString program)
    : m_program(std::move(program))
{
}

QString ProcessDirectoryOpener::platformProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("explorer");
#else
    return QStringLiteral("xdg-open");
#endif
}

QString ProcessDirectoryOpener::commandLine(const QString &path) const
{
    // Text for display: the path is joined unquoted here, while open passes it as a separate list
    // entry.
    return m_program + QLatin1Char(' ') + QDir::toNativeSeparators(path);
}

bool ProcessDirectoryOpener::succeeded(int exitCode) const
{
    const bool explorer
        = QFileInfo(m_program).completeBaseName().compare(QStringLiteral("explorer"), Qt::CaseInsensitive) == 0;
    return exitCode == 0 || (explorer && exitCode == 1);
}

QCoro::Task<int> ProcessDirectoryOpener::open(QString path)
{
    // A missing program would only be noticed when the start times out.
    const QString program = QStandardPaths::findExecutable(m_program);
    if (program.isEmpty()) {
        throw std::runtime_error(QStringLiteral("找不到程序: %1").arg(m_program).toStdString());
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    auto wrapped = qCoro(process);
    const QStringList arguments { QDir::toNativeSeparators(path) };
    // Awaited into locals: g++ 12 miscompiles co_await inside a condition.
    const bool started = co_await wrapped.start(program, arguments, QIODevice::ReadOnly, kTimeout);
    if (!started) {
        throw std::runtime_error(QStringLiteral("无法启动 %1: %2").arg(m_program, process.errorString()).toStdString());
    }
    const bool finished = co_await wrapped.waitForFinished(kTimeout);
    if (!finished) {
        process.kill();
        // The throw below destroys the local QProcess, so the killed child is given time to be
        // reaped first.
        co_await wrapped.waitForFinished(kTimeout);
        throw std::runtime_error(QStringLiteral("%1 未在规定时间内结束").arg(m_program).toStdString());
    }
    // A crash has no usable exit code and throws; a nonzero code from a normal exit is returned.
    if (process.exitStatus() != QProcess::NormalExit) {
        throw std::runtime_error(QStringLiteral("%1 异常退出").arg(m_program).toStdString());
    }
    co_return process.exitCode();
}
