#include "instance_lock.h"

#include "app/base/clock.h"
#include "app/base/console.h"
#include "app/platform/user_runtime_directory.h"

#include <QCoreApplication>
#include <QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace
{
// Short against the predecessor's end, long against a busy file system.
constexpr std::chrono::milliseconds kRetryInterval { 100 };

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShowAnswer = QByteArrayLiteral("shown\n");
const QByteArray kQuitRequest = QByteArrayLiteral("quit\n");
const QByteArray kQuitAnswer = QByteArrayLiteral("quitting\n");
// More unanswered bytes than any request has is not one of ours.
const qsizetype kLongestRequest = qMax(kShowRequest.size(), kQuitRequest.size());

// The name is derived from the directory it guards. A pipe name on Windows is global, and the
// pipe is made with the user's access list. Elsewhere a bare name would be a file in /tmp that
// any user could create first; a full path in the user's own runtime directory cannot be.
QString serverNameFor(const QString &dataDirectory)
{
    const QString canonical = QFileInfo(dataDirectory).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("kelmar-") + QString::fromLatin1(digest.left(24));
#if defined(Q_OS_WIN)
    return name;
#else
    const auto resolved = UserRuntimeDirectory::resolve(canonical);
    for (const QString &refusal : resolved.refusals) {
        consoleLine(QStringLiteral("实例移交套接字目录: %1").arg(refusal));
    }
    if (resolved.directory.isEmpty()) {
        return {};
    }
    return QDir(resolved.directory).filePath(QStringLiteral("instance.socket"));
#endif
}

// Why a lock file could not be made, in the user's words.
QString lockFailureReason(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::PermissionError:
        return QStringLiteral("没有写入该目录的权限");
    case QLockFile::UnknownError:
        return QStringLiteral("无法创建或读取锁文件");
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        break;
    }
    return QStringLiteral("未知错误");
}

// The lock files this process holds: a lock that names this process and is not among them was
// left by a holder that died, whose PID the system has since handed to this process.
QSet<QString> &heldHere()
{
    static QSet<QString> files;
    return files;
}

// The host line Qt writes into its lock files. It is not always QSysInfo's host name (on Windows
// it is the computer name, in capitals), so it is learnt from a lock file of our own.
QString lockHostName()
{
    static const QString name = [] {
        QTemporaryDir directory;
        QLockFile probe(directory.filePath(QStringLiteral("probe.lock")));
        qint64 pid = 0;
        QString host;
        QString application;
        if (!directory.isValid() || !probe.tryLock(0) || !probe.getLockInfo(&pid, &host, &application)) {
            return QSysInfo::machineHostName();
        }
        return host;
    }();
    return name;
}
} // namespace

InstanceLock::InstanceLock(QString dataDirectory, QObject *parent)
    : QObject(parent)
    , m_dataDirectory(std::move(dataDirectory))
    , m_serverName(serverNameFor(m_dataDirectory))
    , m_lockFile(QDir(m_dataDirectory).filePath(QString::fromLatin1(kLockFileName)))
{
    // Held for the whole run, however long: only a holder that is gone makes a lock stale.
    m_lockFile.setStaleLockTime(0);
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    if (m_held) {
        m_lockFile.unlock();
        heldHere().remove(m_lockFile.fileName());
        m_held = false;
    }
}

// Qt takes such a lock for a live holder, since its PID is alive and runs this program. Windows
// hands out process IDs again soon, Wine often the very same one, so a program that was killed
// would otherwise keep itself from starting again.
bool InstanceLock::leftToThisProcess()
{
    qint64 pid = 0;
    QString host;
    QString application;
    return m_lockFile.getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid()
        && host == lockHostName() && !heldHere().contains(m_lockFile.fileName());
}

InstanceLock::Outcome InstanceLock::acquire()
{
    if (m_held) {
        return Outcome::acquired;
    }
    if (!QDir().mkpath(m_dataDirectory)) {
        m_error = QStringLiteral("无法创建目录 %1").arg(QDir::toNativeSeparators(m_dataDirectory));
        return Outcome::failed;
    }
    m_error.clear();
    // A lock whose holder died is removed here (its PID no longer names that program).
    if (m_lockFile.tryLock(0)
        || (m_lockFile.error() == QLockFile::LockFailedError && leftToThisProcess() && m_lockFile.removeStaleLockFile()
            && m_lockFile.tryLock(0))) {
        m_held = true;
        heldHere().insert(m_lockFile.fileName());
        if (m_answersHandOvers) {
            listen();
        }
        if (QCoreApplication *application = QCoreApplication::instance()) {
            // The program's own lock lives as long as the process; its exit lets it go.
            connect(application, &QCoreApplication::aboutToQuit, this, &InstanceLock::release, Qt::UniqueConnection);
        }
        return Outcome::acquired;
    }
    if (m_lockFile.error() == QLockFile::LockFailedError) {
        return Outcome::heldElsewhere;
    }
    m_error = QStringLiteral("无法创建实例锁文件 %1: %2")
                  .arg(QDir::toNativeSeparators(m_lockFile.fileName()), lockFailureReason(m_lockFile.error()));
    return Outcome::failed;
}

QCoro::Task<InstanceLock::Outcome> InstanceLock::acquireWithin(std::chrono::milliseconds patience, Clock &clock)
{
    const QDateTime deadline = clock.now().addMSecs(patience.count());
    Outcome outcome = acquire();
    while (outcome == Outcome::heldElsewhere && clock.now() < deadline) {
        co_await clock.sleep(kRetryInterval);
        outcome = acquire();
    }
    co_return outcome;
}

void InstanceLock::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a holder that died would block the name; the lock says it is ours.
    QLocalServer::removeServer(m_serverName);
    if (m_serverName.isEmpty() || !m_server->listen(m_serverName)) {
        // The directory is still held; only the hand-over to this program is lost.
        m_error = m_serverName.isEmpty() ? QStringLiteral("没有只属于当前用户的目录可放置移交套接字")
                                         : m_server->errorString();
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceLock::onConnection);
}

void InstanceLock::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto onRequest = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest) {
                    socket->abort(); // not one of ours
                }
                return;
            }
            // Answered before acting: the quit that follows may take a while, and the asker only
            // needs to know that it has begun.
            const QByteArray request = socket->readLine(64);
            if (request == kShowRequest) {
                socket->write(kShowAnswer);
                socket->flush();
                Q_EMIT showRequested();
            } else if (request == kQuitRequest) {
                socket->write(kQuitAnswer);
                socket->flush();
                Q_EMIT quitRequested();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, onRequest);
        if (socket->bytesAvailable() > 0) {
            onRequest();
        }
    }
}

QCoro::Task<bool> InstanceLock::askHolderToShow(std::chrono::milliseconds timeout)
{
#if defined(Q_OS_WIN)
    // The holder brings its window to the front on this launch's behalf, and Windows lets a
    // process take the foreground only with the leave of the one the user has just started.
    qint64 holder = 0;
    QString host;
    QString application;
    if (m_lockFile.getLockInfo(&holder, &host, &application) && holder > 0) {
        AllowSetForegroundWindow(static_cast<DWORD>(holder));
    }
#endif
    co_return co_await askHolder(kShowRequest, kShowAnswer, timeout);
}

QCoro::Task<bool> InstanceLock::askHolderToQuit(std::chrono::milliseconds timeout)
{
    co_return co_await askHolder(kQuitRequest, kQuitAnswer, timeout);
}

QCoro::Task<bool> InstanceLock::askHolder(QByteArray request, QByteArray answer, std::chrono::milliseconds timeout)
{
    if (m_serverName.isEmpty()) {
        co_return false;
    }
    QLocalSocket socket;
    auto wrapped = qCoro(socket);
    // Awaited into locals: g++ 12 miscompiles co_await inside a condition.
    const bool connected = co_await wrapped.connectToServer(m_serverName, QIODevice::ReadWrite, timeout);
    if (!connected) {
        co_return false;
    }
    socket.write(request);
    const QByteArray reply = co_await wrapped.readLine(64, timeout);
    socket.abort();
    co_return reply == answer;
}
