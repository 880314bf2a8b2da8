#include "proc_process_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened looks the same as an empty one; callers take both as
        // nothing known.
        return {};
    }
    return file.read(4096);
}

// The state letter of /proc/<pid>/stat: after the command name, which is in parentheses and
// may itself contain spaces and parentheses.
char processState(const QByteArray &stat)
{
    // In "12 (a) b) S 1" the last ')' is at index 8, so the state is read at index 10: 'S'. A line
    // too short for that gives '?', which the caller does not count as ended.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size()) {
        return '?';
    }
    return stat.at(close + 2);
}

// Whether the kernel has begun to end the process (PF_EXITING among the flags, the sixth field
// after the state): from then on its executable link reads as nothing, while its descriptors,
// sockets among them, are still open for a moment.
bool processEnding(const QByteArray &stat)
{
    constexpr unsigned long exitingFlag = 0x4;
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return false;
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    bool ok = false;
    const unsigned long flags = fields.size() > 6 ? fields.at(6).toULong(&ok) : 0;
    return ok && (flags & exitingFlag) != 0;
}

QString baseName(const QString &path) { return QFileInfo(path).fileName(); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
} // namespace

ProcProcessControl::ProcProcessControl(QString procRoot)
    : m_procRoot(std::move(procRoot))
{
}

std::optional<QString> ProcProcessControl::readImageName(qint64 pid) const
{
    // kill() and /proc treat 0 and negative numbers as groups or nothing; neither is a process.
    if (pid <= 0) {
        return std::nullopt;
    }
    const QString dir = QStringLiteral("%1/%2").arg(m_procRoot).arg(pid);
    const QByteArray stat = readSmallFile(dir + QStringLiteral("/stat"));
    if (stat.isEmpty()) {
        return std::nullopt;
    }
    // A zombie has ended already; only its parent has not collected it yet.
    const char state = processState(stat);
    if (state == 'Z' || state == 'X') {
        return std::nullopt;
    }

    QString exe = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
    if (!exe.isEmpty()) {
        // The kernel adds this mark once the running file has been unlinked, for example by an
        // update; "/opt/core (deleted)" must still give "core".
        exe.remove(QStringLiteral(" (deleted)"));
        return baseName(exe);
    }
    // Another user's process: its executable link is closed to us, its command line is not.
    const QByteArray cmdline = readSmallFile(dir + QStringLiteral("/cmdline"));
    const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0'));
    if (!argv0.isEmpty()) {
        return baseName(QString::fromLocal8Bit(argv0));
    }
    // The last choice, because the kernel cuts this name to 15 characters. Kernel threads end up
    // here, having neither an executable link nor a command line.
    const QByteArray comm = readSmallFile(dir + QStringLiteral("/comm")).trimmed();
    if (!comm.isEmpty()) {
        return QString::fromLocal8Bit(comm);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ProcProcessControl::imageName(qint64 pid)
{
    if (!QFileInfo(m_procRoot).isDir()) {
        // Thrown so that the caller can tell a process table that cannot be read from an empty
        // result, which means no live process was found.
        throw std::runtime_error(QStringLiteral("%1 不可用").arg(m_procRoot).toStdString());
    }
    co_return readImageName(pid);
}

QCoro::Task<ProcessControl::CommandResult> ProcProcessControl::killPid(qint64 pid, bool force)
{
    // kill() takes 0 and negative numbers as process groups, so one bad PID could signal many
    // processes.
    if (pid <= 0) {
        co_return CommandResult::of(1, QStringLiteral("无效的 PID: %1").arg(pid));
    }
    if (::kill(static_cast<pid_t>(pid), force ? SIGKILL : SIGTERM) != 0) {
        co_return CommandResult::of(1, systemError(errno));
    }
    // Success means the signal was sent, not that the process has ended; SIGTERM can be handled or
    // ignored.
    co_return CommandResult::of(0);
}

// The socket inode of the TCP connection from `localPort` to `remotePort`, from the kernel's
// connection tables (IPv4, then IPv6).
std::optional<QByteArray> ProcProcessControl::connectionInode(quint16 localPort, quint16 remotePort) const
{
    const auto portOf = [](const QByteArray &address) {
        bool ok = false;
        // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 8080.
        const uint port = address.mid(address.lastIndexOf(':') + 1).toUInt(&ok, 16);
        return ok ? port : 0u;
    };
    for (const char *table : { "/net/tcp", "/net/tcp6" }) {
        QFile file(m_procRoot + QLatin1String(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine(); // header
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() > 9 && portOf(fields[1]) == localPort && portOf(fields[2]) == remotePort) {
                // Counting from 0, column 9 of a table row is the inode; columns 1 and 2 are the
                // local and remote addresses.
                return fields[9];
            }
        }
    }
    return std::nullopt;
}

bool ProcProcessControl::ownsLoopbackConnection(qint64 pid, quint16 peerPort, quint16 serverPort)
{
    if (pid <= 0) {
        return false;
    }
    // A connection within one machine has a row for each end. Taking the peer's port as the local
    // one picks the peer's socket, not the server's.
    const auto inode = connectionInode(peerPort, serverPort);
    // Inode 0 marks a connection no longer tied to a process's socket, such as one in TIME_WAIT.
    if (!inode || *inode == "0") {
        return false;
    }
    // The process holds the connection when one of its descriptors links to that socket.
    const QByteArray wanted = "socket:[" + *inode + "]";
    const QDir descriptors(QStringLiteral("%1/%2/fd").arg(m_procRoot).arg(pid));
    // The System flag is needed because socket links point to no real file and would otherwise be
    // left out of the list.
    const auto entries = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(descriptors.filePath(entry));
        // The raw link text is needed, and readlink adds no terminator, so the length bounds the
        // comparison. A target cut at 63 bytes cannot match, as the wanted text is much shorter.
        const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
        if (length > 0 && QByteArray(target, length) == wanted) {
            return true;
        }
    }
    return false;
}

QCoro::Task<ProcessControl::CommandResult> ProcProcessControl::killByExecutable(QString executablePath)
{
    const QDir proc(m_procRoot);
    if (!proc.exists()) {
        throw std::runtime_error(QStringLiteral("%1 不可用").arg(m_procRoot).toStdString());
    }
    const qint64 self = ::getpid();
    int killed = 0;
    QStringList failures;
    const auto entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self) {
            continue;
        }
        if (!runsOurExecutable([this, pid] { return readIdentity(pid); }, executablePath)) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
            ++killed;
        } else {
            failures.append(QStringLiteral("PID %1: %2").arg(pid).arg(systemError(errno)));
        }
    }
    if (!failures.isEmpty()) {
        co_return CommandResult::of(1, failures.join(QStringLiteral("; ")));
    }
    if (killed == 0) {
        // taskkill's code and wording for "nothing by that name".
        co_return CommandResult::of(
            128, QStringLiteral("ERROR: The process \"%1\" not found.").arg(QFileInfo(executablePath).fileName()));
    }
    co_return CommandResult::of(0);
}

std::optional<ProcessControl::Identity> ProcProcessControl::readIdentity(qint64 pid) const
{
    if (pid <= 0) {
        return std::nullopt;
    }
    const QByteArray dir = QFile::encodeName(QStringLiteral("%1/%2").arg(m_procRoot).arg(pid));
    struct stat info {
    };
    if (::stat(dir.constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ESRCH) {
            return std::nullopt;
        }
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(QFile::decodeName(dir), systemError(error)).toStdString());
    }
    const QByteArray statLine = readSmallFile(QFile::decodeName(dir + "/stat"));
    if (statLine.isEmpty()) {
        // Gone between the two looks, or /proc answers nothing: only the first is "gone".
        if (::access(dir.constData(), F_OK) != 0) {
            return std::nullopt;
        }
        throw std::runtime_error(QStringLiteral("%1/stat 无法读取").arg(QFile::decodeName(dir)).toStdString());
    }
    const char state = processState(statLine);
    if (state == 'Z' || state == 'X') {
        return std::nullopt;
    }
    Identity identity;
    // /proc/<pid> belongs to the process's effective user.
    identity.ownedByThisUser = info.st_uid == ::geteuid();
    identity.ending = processEnding(statLine);
    char target[4096];
    const ssize_t length = ::readlink((dir + "/exe").constData(), target, sizeof target - 1);
    if (length > 0) {
        QString exe = QFile::decodeName(QByteArray(target, length));
        // An executable replaced on disk while it runs; it is still the one that was started there.
        if (exe.endsWith(QLatin1String(" (deleted)"))) {
            exe.chop(10);
        }
        identity.executablePath = exe;
    }
    return identity;
}

QCoro::Task<std::optional<ProcessControl::Identity>> ProcProcessControl::identify(qint64 pid)
{
    if (!QFileInfo(m_procRoot).isDir()) {
        throw std::runtime_error(QStringLiteral("%1 不可用").arg(m_procRoot).toStdString());
    }
    co_return readIdentity(pid);
}
