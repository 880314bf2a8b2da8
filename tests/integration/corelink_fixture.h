#pragma once

// Shared pieces of the core-link tests: the development core, a private log, environment
// faults and a process control that keeps parallel tests out of each other's way.

#include "app/core/app_logger.h"
#include "app/platform/linux/proc_process_control.h"

#include "run_coro.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include <functional>
#include <vector>

#ifndef KELMAR_DEVCORE_PATH
#error "KELMAR_DEVCORE_PATH must name the development core"
#endif

namespace corelinktest
{
inline QString devcorePath() { return QStringLiteral(KELMAR_DEVCORE_PATH); }

// Spins the event loop until `done` or the time is up.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Starts `task` and stores its result when it ends; the caller spins until then. (A lambda
// coroutine would not do: its captures die with the temporary closure.)
template <typename T> QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T> *out) { *out = co_await task; }

// The same for a send: "" when it succeeded, else the failure text.
inline QCoro::Task<> storeOutcome(QCoro::Task<> task, std::optional<QString> *out)
{
    try {
        co_await task;
        *out = QString();
    } catch (const std::exception &error) {
        *out = QString::fromUtf8(error.what());
    }
}

inline void spin(int ms)
{
    waitUntil([] { return false; }, ms);
}

inline int countLog(const AppLogger &logger, const QString &text)
{
    int count = 0;
    for (const auto &entry : logger.history(LogType::app)) {
        if (entry.message.contains(text)) {
            ++count;
        }
    }
    return count;
}

inline bool hasLog(const AppLogger &logger, const QString &text) { return countLog(logger, text) > 0; }

// Sets environment variables that the next started core inherits, and clears them again.
class EnvGuard
{
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;
    ~EnvGuard()
    {
        for (const auto &name : m_names) {
            qunsetenv(name.constData());
        }
    }
    EnvGuard &set(const char *name, const QByteArray &value)
    {
        qputenv(name, value);
        m_names.emplace_back(name);
        return *this;
    }

private:
    std::vector<QByteArray> m_names;
};

// Tests run in parallel and every core runs the same development core, so a kill by
// executable would reach the cores of other tests. This control answers such a kill as
// "nothing found" and counts it; everything else is the real /proc and signal implementation.
class ScopedProcessControl final : public ProcessControl
{
public:
    QCoro::Task<std::optional<QString>> imageName(qint64 pid) override { return m_real.imageName(pid); }
    QCoro::Task<std::optional<Identity>> identify(qint64 pid) override { return m_real.identify(pid); }
    QCoro::Task<CommandResult> killPid(qint64 pid, bool force) override { return m_real.killPid(pid, force); }
    bool ownsLoopbackConnection(qint64 pid, quint16 peerPort, quint16 serverPort) override
    {
        return m_real.ownsLoopbackConnection(pid, peerPort, serverPort);
    }
    QCoro::Task<CommandResult> killByExecutable(QString executablePath) override
    {
        m_byNameKills.append(executablePath);
        co_return CommandResult::of(128, QStringLiteral("ERROR: The process \"libclash-helper.exe\" not found."));
    }

    [[nodiscard]] const QStringList &byNameKills() const { return m_byNameKills; }

private:
    ProcProcessControl m_real;
    QStringList m_byNameKills;
};

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList processArguments(qint64 pid)
{
    QStringList arguments;
    const QByteArray cmdline = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    for (const QByteArray &part : cmdline.split('\0')) {
        if (!part.isEmpty()) {
            arguments.append(QString::fromLocal8Bit(part));
        }
    }
    return arguments;
}

inline bool processAlive(qint64 pid) { return ProcProcessControl().readImageName(pid).has_value(); }

// The live cores (not yet reaped zombies excluded) whose parent is this test process.
inline std::vector<qint64> coresOfThisTest()
{
    std::vector<qint64> cores;
    const QString parent = QString::number(QCoreApplication::applicationPid());
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces, so read from its closing bracket.
        const QByteArray line = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        const bool live = rest.size() > 1 && rest[0] != "Z" && rest[0] != "X";
        if (live && rest[1] == parent.toLatin1() && line.contains("(libclash-helper")) {
            cores.push_back(pid);
        }
    }
    return cores;
}
} // namespace corelinktest
