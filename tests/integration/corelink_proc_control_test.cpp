/*
 * Checks ProcProcessControl against real processes: development cores, sleep children and a socket
 * pair held by the test itself. One test points it at a hand-written /proc instead, to show states
 * that a real process passes through too quickly to catch. The coroutines are run to their end
 * with runTask(), and the children are QProcess objects, so a process that was killed is reaped,
 * and its state updated, when the test waits for it or spins the event loop.
 */
#include "corelink_fixture.h"
#include "run_coro.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace corelinktest;

namespace
{
TEST(ProcProcessControl, NamesProcessesByTheirExecutable)
{
    QProcess core;
    core.start(devcorePath(), { QStringLiteral("1"), QDir::tempPath(), QStringLiteral("3") });
    ASSERT_TRUE(core.waitForStarted());
    ProcProcessControl control;
    // The short command name would be cut to "libclash-helper"; the executable's is whole.
    EXPECT_EQ(runTask(control.imageName(core.processId())), QStringLiteral("libclash-helper.exe"));
    EXPECT_EQ(runTask(control.imageName(::getpid())), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // PIDs that name no process a user can ask about: zero, a negative one, and the largest 32-bit
    // number, which lies above the highest PID Linux hands out.
    for (const qint64 nothing : { qint64(0), qint64(-1), qint64(2147483647) }) {
        EXPECT_EQ(runTask(control.imageName(nothing)), std::nullopt) << nothing;
    }
    core.kill();
    core.waitForFinished();
}

TEST(ProcProcessControl, TellsWhichProcessHoldsALoopbackConnection)
{
    // Both ends of the connection belong to this process. The server need not accept it, because
    // the kernel completes the connection while it waits in the listen queue.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    ProcProcessControl control;
    EXPECT_TRUE(control.ownsLoopbackConnection(::getpid(), client.localPort(), server.serverPort()));
    // The parent process exists but holds neither socket, so the ports alone are not enough for a
    // match. The next check keeps the right process and gives a pair of ports that this connection
    // does not have.
    EXPECT_FALSE(control.ownsLoopbackConnection(::getppid(), client.localPort(), server.serverPort()));
    EXPECT_FALSE(control.ownsLoopbackConnection(::getpid(), server.serverPort(), client.localPort() + 1));
    EXPECT_FALSE(control.ownsLoopbackConnection(0, client.localPort(), server.serverPort()));
}

TEST(ProcProcessControl, KillPidSendsTheTerminateRequestOrKills)
{
    ProcProcessControl control;
    for (const bool force : { false, true }) {
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        ASSERT_TRUE(sleeper.waitForStarted());
        // This exit code is that of the request, not of the sleeper. The sleeper's own end is
        // checked below: on Unix QProcess reports a death by signal as CrashExit with the signal
        // number as exit code, 15 for SIGTERM and 9 for SIGKILL.
        EXPECT_EQ(runTask(control.killPid(sleeper.processId(), force)).exitCode, 0);
        ASSERT_TRUE(sleeper.waitForFinished(5000));
        EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(sleeper.exitCode(), force ? 9 : 15);
    }
    // For the system call kill(), PID 0 means the caller's whole process group, which would
    // include this test, so the control has to refuse it.
    EXPECT_NE(runTask(control.killPid(0, true)).exitCode, 0) << "never a process group";
    EXPECT_NE(runTask(control.killPid(2147483647, true)).exitCode, 0);
}

TEST(ProcProcessControl, IdentifiesAProcessByItsFullExecutablePathAndOwner)
{
    QProcess core;
    core.start(devcorePath(), { QStringLiteral("1"), QDir::tempPath(), QStringLiteral("3") });
    ASSERT_TRUE(core.waitForStarted());
    ProcProcessControl control;
    const auto identity = runTask(control.identify(core.processId()));
    ASSERT_TRUE(identity.has_value());
    EXPECT_TRUE(ProcessControl::sameExecutable(identity->executablePath, devcorePath()))
        << identity->executablePath.toStdString();
    EXPECT_TRUE(identity->ownedByThisUser);
    core.kill();
    core.waitForFinished();
    EXPECT_EQ(runTask(control.identify(core.processId())), std::nullopt) << "reaped: gone";
    for (const qint64 nothing : { qint64(0), qint64(-1), qint64(2147483647) }) {
        EXPECT_EQ(runTask(control.identify(nothing)), std::nullopt) << nothing;
    }
    // A /proc that cannot be read is a question that cannot be asked, never "gone".
    ProcProcessControl blind(QStringLiteral("/nonexistent-proc"));
    EXPECT_TRUE(runTask(throwsRuntimeError(blind.identify(::getpid()))));
}

TEST(ProcProcessControl, AProcessOnItsWayOutIsStillThereButEnding)
{
    // A /proc of our own making: the flags field (the sixth after the state) with and without
    // the kernel's "exiting" bit, and a zombie.
    QTemporaryDir root;
    // The name "(a (b) c)" holds spaces and a bracket of its own, so a parser that stops at the
    // first closing bracket reads the wrong fields. After the state come 1 1 1 0 -1 and then the
    // flags. No executable link is created, so the path cannot be read.
    const auto process = [&](int pid, const QByteArray &state, unsigned long flags) {
        QDir(root.path()).mkpath(QString::number(pid));
        QFile stat(root.filePath(QStringLiteral("%1/stat").arg(pid)));
        stat.open(QIODevice::WriteOnly);
        stat.write(QByteArray::number(pid) + " (a (b) c) " + state + " 1 1 1 0 -1 " + QByteArray::number(flags)
            + " 0 0 0 0 1 1\n");
    };
    // Processes 100 and 101 differ only in the bit 0x4, which is the exiting one. It is also set
    // in 0x404044 and in 0x40040c, but for 103 the state Z decides and the process counts as gone.
    process(100, "R", 0x400100);
    process(101, "R", 0x400104);
    process(102, "D", 0x404044);
    process(103, "Z", 0x40040c);
    ProcProcessControl control(root.path());
    const auto identity = [&](qint64 pid) { return runTask(control.identify(pid)); };
    ASSERT_TRUE(identity(100).has_value());
    EXPECT_FALSE(identity(100)->ending);
    EXPECT_TRUE(identity(100)->ownedByThisUser);
    for (const qint64 pid : { 101, 102 }) {
        ASSERT_TRUE(identity(pid).has_value()) << pid;
        EXPECT_TRUE(identity(pid)->ending) << pid;
        EXPECT_TRUE(identity(pid)->executablePath.isEmpty()) << pid;
    }
    EXPECT_EQ(identity(103), std::nullopt) << "a zombie has gone";
}

TEST(ProcProcessControl, KillByExecutableReachesThatFileOnlyNotOthersOfTheSameName)
{
    // The same file name in two folders: only the copy that is named is ours.
    QTemporaryDir dir;
    // The random part keeps the name apart from the probes of other test runs on the same machine.
    const QString name = QStringLiteral("kelmar-probe-%1.exe").arg(QUuid::createUuid().toString(QUuid::Id128));
    QDir(dir.path()).mkpath(QStringLiteral("ours"));
    QDir(dir.path()).mkpath(QStringLiteral("theirs"));
    const QString ours = dir.filePath(QStringLiteral("ours/") + name);
    const QString theirs = dir.filePath(QStringLiteral("theirs/") + name);
    for (const QString &copy : { ours, theirs }) {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    }
    QProcess first;
    QProcess second;
    QProcess namesake;
    for (QProcess *process : { &first, &second }) {
        process->start(ours, { QStringLiteral("30") });
        ASSERT_TRUE(process->waitForStarted());
    }
    namesake.start(theirs, { QStringLiteral("30") });
    ASSERT_TRUE(namesake.waitForStarted());
    ProcProcessControl control;
    ASSERT_EQ(runTask(control.imageName(namesake.processId())), name) << "the same image name";

    // One call has to end both processes that run this file.
    EXPECT_EQ(runTask(control.killByExecutable(ours)).exitCode, 0);
    EXPECT_TRUE(first.waitForFinished(5000));
    EXPECT_TRUE(second.waitForFinished(5000));
    // Leaves time for a stray signal to take effect, and turns the event loop so that state()
    // would show it.
    spin(100);
    EXPECT_EQ(namesake.state(), QProcess::Running);

    // The namesake is still running here, so "not found" shows that the search goes by path. The
    // message names just the file, without its folder.
    const auto none = runTask(control.killByExecutable(ours));
    EXPECT_EQ(none.exitCode, 128);
    EXPECT_EQ(none.errorText, QStringLiteral("ERROR: The process \"%1\" not found.").arg(name));
    namesake.kill();
    namesake.waitForFinished();
}
} // namespace
