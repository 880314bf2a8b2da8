#include "app/base/clock.h"
#include "app/core/instance_lock.h"
#include "manual_clock.h"
#include "run_coro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
TEST(InstanceLock, ALaterLaunchOverTheSameDirectoryFindsItHeldAndAsksTheHolderToShow)
{
    QTemporaryDir dir;
    auto holder = std::make_unique<InstanceLock>(dir.path());
    ASSERT_EQ(holder->acquire(), InstanceLock::Outcome::acquired) << holder->error().toStdString();
    EXPECT_TRUE(holder->error().isEmpty()) << "listening for hand-overs: " << holder->error().toStdString();
    QSignalSpy shown(holder.get(), &InstanceLock::showRequested);

    InstanceLock later(dir.path());
    EXPECT_EQ(later.acquire(), InstanceLock::Outcome::heldElsewhere);
    EXPECT_FALSE(later.isHeld());
    EXPECT_TRUE(runTask(later.askHolderToShow(5s)));
    EXPECT_EQ(shown.count(), 1);

    // Another directory is another program's business.
    QTemporaryDir other;
    InstanceLock elsewhere(other.path());
    EXPECT_NE(elsewhere.serverName(), holder->serverName());
    EXPECT_EQ(elsewhere.acquire(), InstanceLock::Outcome::acquired);

    // Once the holder has ended, the next launch holds the directory, and nobody answers
    // for the one that went.
    holder.reset();
    EXPECT_FALSE(runTask(later.askHolderToShow(1s)));
    EXPECT_EQ(later.acquire(), InstanceLock::Outcome::acquired);
}

// The installer's request travels the same socket as the later launch's; each holder hears the
// one it was sent, and a lock taken only for the installer's work answers neither.
TEST(InstanceLock, TheHolderIsAskedToQuitOverTheHandOverSocketAndAnInstallersLockAnswersNobody)
{
    QTemporaryDir dir;
    InstanceLock holder(dir.path());
    ASSERT_EQ(holder.acquire(), InstanceLock::Outcome::acquired) << holder.error().toStdString();
    QSignalSpy shown(&holder, &InstanceLock::showRequested);
    QSignalSpy quitting(&holder, &InstanceLock::quitRequested);

    InstanceLock installer(dir.path());
    EXPECT_TRUE(runTask(installer.askHolderToQuit(5s)));
    EXPECT_EQ(quitting.count(), 1);
    EXPECT_EQ(shown.count(), 0) << "a quit request never brings the window up";
    EXPECT_TRUE(holder.isHeld()) << "the holder lets go through its own shutdown, not on the request";

    holder.release();
    InstanceLock forTheInstaller(dir.path());
    forTheInstaller.setAnswersHandOvers(false);
    ASSERT_EQ(forTheInstaller.acquire(), InstanceLock::Outcome::acquired);
    InstanceLock later(dir.path());
    EXPECT_EQ(later.acquire(), InstanceLock::Outcome::heldElsewhere) << "it holds the directory all the same";
    EXPECT_FALSE(runTask(later.askHolderToShow(1s))) << "no window to show, so no answer that says so";
    EXPECT_FALSE(runTask(later.askHolderToQuit(1s)));
}

// The lock file a program that died (crash, power cut) left behind.
void writeLockOf(const QString &path, qint64 pid, const QString &application)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("%1\n%2\n%3\n").arg(pid).arg(application, QSysInfo::machineHostName()).toUtf8());
}

TEST(InstanceLock, ALockWhoseHolderIsGoneIsTakenOver)
{
    QProcess ended;
    ended.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId(); // read while it runs: a finished QProcess says 0
    ended.kill();
    ASSERT_TRUE(ended.waitForFinished());
    QProcess other;
    other.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(other.waitForStarted());

    struct Case {
        const char *name;
        qint64 pid;
        QString application;
    };
    // A PID that no longer runs, one that runs but is another program by now, and this very
    // process (the dead holder's PID handed on to the program's next start).
    const Case cases[] = { { "dead holder", deadPid, QCoreApplication::applicationName() },
        { "PID reused by another program", other.processId(), QCoreApplication::applicationName() },
        { "PID reused by this program", QCoreApplication::applicationPid(), QCoreApplication::applicationName() } };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        writeLockOf(QDir(dir.path()).filePath(QString::fromLatin1(InstanceLock::kLockFileName)), c.pid, c.application);
        InstanceLock lock(dir.path());
        EXPECT_EQ(lock.acquire(), InstanceLock::Outcome::acquired) << c.name;
        InstanceLock later(dir.path());
        EXPECT_EQ(later.acquire(), InstanceLock::Outcome::heldElsewhere) << c.name;
    }
    other.kill();
    other.waitForFinished();
}

TEST(InstanceLock, ADirectoryThatCannotHoldALockFileIsReported)
{
    QTemporaryDir dir;
    // A plain file where the data directory belongs.
    const QString blocked = QDir(dir.path()).filePath(QStringLiteral("data"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    InstanceLock lock(blocked);
    EXPECT_EQ(lock.acquire(), InstanceLock::Outcome::failed);
    EXPECT_FALSE(lock.error().isEmpty());
}

TEST(InstanceLock, ReleaseLetsTheDirectoryGoAndTheHandOverSocketLiesInTheUsersOwnDirectory)
{
    QTemporaryDir dir;
    InstanceLock lock(dir.path());
    ASSERT_EQ(lock.acquire(), InstanceLock::Outcome::acquired) << lock.error().toStdString();
    const QString lockFile = QDir(dir.path()).filePath(QString::fromLatin1(InstanceLock::kLockFileName));
    EXPECT_TRUE(QFile::exists(lockFile));
#if !defined(Q_OS_WIN)
    // A full path in a directory of this user's alone, not a bare name any user could take in /tmp.
    const QFileInfo socket(lock.serverName());
    EXPECT_TRUE(socket.isAbsolute()) << lock.serverName().toStdString();
    EXPECT_TRUE(socket.exists());
    EXPECT_EQ(QFile::permissions(socket.absolutePath())
            & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup | QFile::WriteGroup
                | QFile::ExeGroup),
        QFile::Permissions());
    EXPECT_EQ(QFileInfo(socket.absolutePath()).ownerId(), ::geteuid());
#endif

    lock.release();
    EXPECT_FALSE(lock.isHeld());
    EXPECT_FALSE(runTask(lock.askHolderToShow(1s))) << "nobody answers for the one that let go";
    EXPECT_FALSE(QFile::exists(lockFile)) << "the lock file goes with the lock";
#if !defined(Q_OS_WIN)
    EXPECT_FALSE(QFileInfo::exists(lock.serverName())) << "and so does the socket";
#endif
    InstanceLock next(dir.path());
    EXPECT_EQ(next.acquire(), InstanceLock::Outcome::acquired);
    QSignalSpy shown(&next, &InstanceLock::showRequested);
    InstanceLock later(dir.path());
    EXPECT_TRUE(runTask(later.askHolderToShow(5s)));
    EXPECT_EQ(shown.count(), 1);
}

// The elevated restart: the program before still holds the directory for a moment after it
// started its successor, which must wait for it instead of handing over to a program that ends.
TEST(InstanceLock, AStartThatFollowsItsPredecessorTakesTheLockOnceThePredecessorLetsGo)
{
    for (const auto lettingGo : { 300ms, 1000ms }) {
        QTemporaryDir dir;
        auto predecessor = std::make_unique<InstanceLock>(dir.path());
        ASSERT_EQ(predecessor->acquire(), InstanceLock::Outcome::acquired);
        QTimer::singleShot(lettingGo, [&predecessor] { predecessor.reset(); });

        InstanceLock successor(dir.path());
        EXPECT_EQ(runTask(successor.acquireWithin(10s, Clock::system())), InstanceLock::Outcome::acquired)
            << lettingGo.count() << " ms";
        EXPECT_FALSE(predecessor) << "taken only once the predecessor had let go";
    }
}

// A plain function, not a lambda: a coroutine lambda's captures go with the lambda object,
// before the task has finished.
QCoro::Task<> acquireInto(InstanceLock &lock, Clock &clock, std::optional<InstanceLock::Outcome> &outcome)
{
    outcome = co_await lock.acquireWithin(1000ms, clock);
}

TEST(InstanceLock, AHolderThatOutlastsThePatienceIsLeftHolding)
{
    struct Case {
        std::chrono::milliseconds lettingGo;
        InstanceLock::Outcome expected;
    };
    // The last try falls on the end of the patience: a holder gone by then is still waited for.
    const Case cases[]
        = { { 1000ms, InstanceLock::Outcome::acquired }, { 1100ms, InstanceLock::Outcome::heldElsewhere } };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        auto holder = std::make_unique<InstanceLock>(dir.path());
        ASSERT_EQ(holder->acquire(), InstanceLock::Outcome::acquired);
        ManualClock clock;
        InstanceLock successor(dir.path());
        std::optional<InstanceLock::Outcome> outcome;
        auto waiting = acquireInto(successor, clock, outcome);
        // The holder goes just before the clock reaches its time.
        for (auto next = 100ms; !outcome && next <= 2000ms; next += 100ms) {
            if (next == c.lettingGo) {
                holder.reset();
            }
            clock.advance(100ms);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(outcome) << "the wait ended";
        EXPECT_EQ(*outcome, c.expected) << "letting go after " << c.lettingGo.count() << " ms";
        EXPECT_EQ(successor.isHeld(), c.expected == InstanceLock::Outcome::acquired);
    }
}
} // namespace
