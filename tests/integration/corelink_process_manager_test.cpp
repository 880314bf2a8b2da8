/*
 * Drives ProcessManager with real development cores: starting one, recording it in the PID file,
 * finding it again from a later manager, stopping it and killing it. Short operations run to their
 * end with runTask(). Where the moment matters, storeResult() starts the operation and the test
 * spins the event loop, moving the manual clock by hand. The process control handed to the manager
 * decides what it can see and end, from the real /proc to fakes that refuse, fail or merely
 * record. Log and error texts are compared literally, so rewording a message in the manager breaks
 * tests here.
 */
#include "corelink_fixture.h"

#include "app/platform/child_process_guard.h"
#include "app/platform/user_runtime_directory.h"
#include "app/utils/process_manager.h"

#include "manual_clock.h"
#include "required_programs.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace corelinktest;

namespace
{
// The core's own log directory and port; port 1 never answers, so the core keeps retrying.
QStringList coreArguments(const QTemporaryDir &dir)
{
    return { QStringLiteral("1"), dir.filePath(QStringLiteral("ffi")), QStringLiteral("3") };
}

// Each test gets a fresh fixture, and with it an own folder for the PID file and the core's logs,
// so tests running in parallel do not read each other's files. The clock stands still unless a
// test moves it, and it matters only to managers that are given it.
class ProcessManagerTest : public ::testing::Test
{
protected:
    QString pidFile() const { return m_dir.filePath(QStringLiteral("pid/libclash-helper.exe.pid")); }
    void writePidFile(const QByteArray &content)
    {
        // The folder does not exist in a fresh fixture. The content is on disk when this returns,
        // because the file is closed as it goes out of scope.
        QDir().mkpath(m_dir.filePath(QStringLiteral("pid")));
        QFile file(pidFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A process this test starts itself, outside any manager: the core left by an earlier run,
    // or a program that is not a core at all.
    QProcess &startForeign(const QString &program, const QStringList &arguments)
    {
        // The processes are held by pointer, so the references handed out stay valid when the
        // vector grows.
        auto &process = m_foreign.emplace_back(std::make_unique<QProcess>());
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        return *process;
    }
    void TearDown() override
    {
        // Ends whatever the test left running and reaps it. For a process that has already
        // finished both calls do nothing.
        for (auto &process : m_foreign) {
            process->kill();
            process->waitForFinished();
        }
    }

    QTemporaryDir m_dir;
    AppLogger m_logger;
    ManualClock m_clock;
    std::vector<std::unique_ptr<QProcess>> m_foreign;
};

TEST_F(ProcessManagerTest, StartsTheCoreRecordsItsPidLogsItsOutputAndStopsIt)
{
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    std::vector<int> exits;
    // The callback collects every exit report, so the tests can check how often it was called as
    // well as with which code.
    const QVariantMap started
        = runTask(manager.start(coreArguments(m_dir), devcorePath(), [&](int code) { exits.push_back(code); }));
    ASSERT_TRUE(started.value(QStringLiteral("success")).toBool())
        << started.value(QStringLiteral("error")).toString().toStdString();
    const qint64 pid = started.value(QStringLiteral("pid")).toLongLong();
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(pid)) << "decimal, no line break";
    EXPECT_TRUE(runTask(manager.isRunning()));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("进程 libclash-helper.exe 启动成功，PID: %1").arg(pid)));
    ASSERT_TRUE(
        waitUntil([&] { return hasLog(m_logger, QStringLiteral("[libclash-helper.exe] [STDOUT] 开发核心已启动")); }));
    // Read once it speaks: on a busy machine the command line is briefly empty while it is
    // still being executed.
    EXPECT_EQ(processArguments(pid).mid(1), coreArguments(m_dir));

    // A second start is turned down with an error, and the first core stays as it is, which the
    // stop below relies on.
    const QVariantMap second = runTask(manager.start(coreArguments(m_dir), devcorePath(), {}));
    EXPECT_EQ(second,
        (QVariantMap {
            { QStringLiteral("success"), false }, { QStringLiteral("error"), QStringLiteral("进程已经在运行") } }));

    const QVariantMap stopped = runTask(manager.stop());
    // Exit code 0 means that the core handled the terminate request and ended normally; a killed
    // one would show another code.
    EXPECT_EQ(stopped, (QVariantMap { { QStringLiteral("success"), true }, { QStringLiteral("exitCode"), 0 } }));
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_FALSE(runTask(manager.isRunning()));
    EXPECT_EQ(exits, std::vector<int> { 0 }) << "the exit subscription reports a requested stop too";
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("进程 libclash-helper.exe 已停止，退出码: 0")));
}

TEST_F(ProcessManagerTest, ACoreThatEndsByItselfIsReportedOnceAndForgotten)
{
    EnvGuard env;
    // The variable must be set before the start, since a child gets its environment when it is
    // created.
    env.set("DEVCORE_EXIT_AFTER_MS", "100");
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    std::vector<int> exits;
    ASSERT_TRUE(runTask(manager.start(coreArguments(m_dir), devcorePath(), [&](int code) { exits.push_back(code); }))
                    .value(QStringLiteral("success"))
                    .toBool());
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }));
    // Keeps the event loop turning after the first report, so that a second one would land in the
    // vector and fail the next check.
    spin(200);
    EXPECT_EQ(exits, std::vector<int> { 1 });
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("进程 libclash-helper.exe 退出，退出码: 1")));
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_FALSE(runTask(manager.isRunning()));
    EXPECT_EQ(runTask(manager.stop()).value(QStringLiteral("error")), QStringLiteral("进程未在运行"));
}

TEST_F(ProcessManagerTest, ACoreThatIgnoresTerminationIsKilledAfterFiveSeconds)
{
    EnvGuard env;
    env.set("DEVCORE_IGNORE_TERM", "1");
    // The manager waits on the manual clock here, so its five seconds pass only when the test says
    // so.
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>(), m_clock);
    std::vector<int> exits;
    const QVariantMap started
        = runTask(manager.start(coreArguments(m_dir), devcorePath(), [&](int code) { exits.push_back(code); }));
    ASSERT_TRUE(started.value(QStringLiteral("success")).toBool());
    // Give the core time to install its handler before it is asked to end.
    ASSERT_TRUE(waitUntil([&] { return hasLog(m_logger, QStringLiteral("开发核心已启动")); }));

    std::optional<QVariantMap> stopped;
    // The stop now runs alongside the test, which has to spin the event loop for it to get on.
    auto stopping = storeResult(manager.stop(), &stopped);
    // These 300 ms are real time. The manual clock has not moved, so the stop cannot have timed
    // out yet.
    spin(300);
    EXPECT_FALSE(stopped) << "the terminate request was ignored, so stop still waits";
    EXPECT_TRUE(processAlive(started.value(QStringLiteral("pid")).toLongLong()));
    m_clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(waitUntil([&] { return stopped.has_value(); }));
    // The two codes differ on purpose of what they describe: stop() answers -1 when it had to
    // force the end, while the exit subscription below gets -9, the number of the kill signal with
    // a minus sign.
    EXPECT_EQ(*stopped, (QVariantMap { { QStringLiteral("success"), true }, { QStringLiteral("exitCode"), -1 } }));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("进程 libclash-helper.exe 停止超时，强制终止")));
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int> { -9 }) << "killed";
    EXPECT_FALSE(QFile::exists(pidFile()));
}

// A platform that cannot tie the child to the program (on Windows: a core inside a job that
// forbids nesting).
class RefusingGuard final : public ChildProcessGuard
{
public:
    void prepare(QProcess &) override { }
    // Fails each time with a fixed error text, while prepare() above does nothing, so the core
    // itself starts normally and just the tie is missing.
    bool adopt(qint64, QString *error) override
    {
        *error = QStringLiteral("AssignProcessToJobObject failed with error 5");
        return false;
    }
};

TEST_F(ProcessManagerTest, ACoreThatCannotBeTiedToTheProgramIsReportedOnceAndStartedAllTheSame)
{
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    manager.setChildGuard(std::make_shared<RefusingGuard>());
    // Two full rounds with one manager: the failure to tie the core happens twice, but the warning
    // may be logged only once. A new manager per round would not show that.
    for (int round = 0; round < 2; ++round) {
        const QVariantMap started = runTask(manager.start(coreArguments(m_dir), devcorePath(), {}));
        ASSERT_TRUE(started.value(QStringLiteral("success")).toBool()) << round;
        EXPECT_TRUE(runTask(manager.isRunning()));
        ASSERT_TRUE(runTask(manager.stop()).value(QStringLiteral("success")).toBool());
    }
    int warnings = 0;
    for (const auto &entry : m_logger.history(LogType::app)) {
        // Only the start of the message is compared, so the error text that may follow it does not
        // matter.
        warnings += entry.message.startsWith(QStringLiteral("无法将进程 libclash-helper.exe 绑定到本程序的生命周期"))
            ? 1
            : 0;
    }
    EXPECT_EQ(warnings, 1);
}

TEST_F(ProcessManagerTest, AnOrphanFromAnEarlierRunIsFoundThroughThePidFileAndStopped)
{
    QProcess &orphan = startForeign(devcorePath(), coreArguments(m_dir));
    writePidFile(QByteArray::number(orphan.processId()));
    // The log is written once the core's signal handler is in place. A terminate request that came
    // earlier would end the core by the signal's default action, and the exit code 0 expected
    // below would not be seen.
    ASSERT_TRUE(waitUntil([&] { return !readFile(m_dir.filePath(QStringLiteral("ffi/devcore.log"))).isEmpty(); }));

    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    // This manager has started nothing itself, so it must be told which executable counts as its
    // core before it can recognise the process named in the PID file.
    manager.setCoreExecutable(devcorePath());
    EXPECT_TRUE(runTask(manager.isRunning()));
    EXPECT_TRUE(
        hasLog(m_logger, QStringLiteral("检测到孤立进程: libclash-helper.exe, PID: %1").arg(orphan.processId())));

    const QVariantMap stopped = runTask(manager.stop());
    EXPECT_EQ(stopped, (QVariantMap { { QStringLiteral("success"), true }, { QStringLiteral("exitCode"), 0 } }));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("，尝试停止")));
    EXPECT_FALSE(QFile::exists(pidFile()));
    // The stop returned once the orphan had gone, so it has ended already.
    ASSERT_TRUE(orphan.state() == QProcess::NotRunning || orphan.waitForFinished(5000));
    // The orphan is a child of this test, so QProcess can tell how it ended: a kill would show as
    // CrashExit.
    EXPECT_EQ(orphan.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(orphan.exitCode(), 0) << "asked to terminate, not killed";
}

TEST_F(ProcessManagerTest, AStartStopsTheOrphanOfAnEarlierRunAndGoesOn)
{
    QProcess &orphan = startForeign(devcorePath(), coreArguments(m_dir));
    writePidFile(QByteArray::number(orphan.processId()));
    ASSERT_TRUE(waitUntil([&] { return !readFile(m_dir.filePath(QStringLiteral("ffi/devcore.log"))).isEmpty(); }));

    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    // No executable was set beforehand; the path given to start() is enough to recognise the
    // orphan as a core of the same program.
    const QVariantMap started = runTask(manager.start(coreArguments(m_dir), devcorePath(), {}));
    ASSERT_TRUE(started.value(QStringLiteral("success")).toBool())
        << started.value(QStringLiteral("error")).toString().toStdString();
    // waitForFinished() returns false for a process that has already finished, hence the look at
    // the state first.
    ASSERT_TRUE(orphan.state() == QProcess::NotRunning || orphan.waitForFinished(5000))
        << "the orphan was stopped first";
    const qint64 pid = started.value(QStringLiteral("pid")).toLongLong();
    EXPECT_NE(pid, orphan.processId());
    // The file now names the new core, so a later run would find this one and not the orphan.
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(pid));

    // Our own running core is never doubled.
    EXPECT_EQ(runTask(manager.start(coreArguments(m_dir), devcorePath(), {})).value(QStringLiteral("error")),
        QStringLiteral("进程已经在运行"));
    ASSERT_TRUE(runTask(manager.stop()).value(QStringLiteral("success")).toBool());
}

// The orphan runs with DEVCORE_IGNORE_TERM: the terminate request alone does not end it.
TEST_F(ProcessManagerTest, AnOrphanThatIgnoresTerminationIsGoneBeforeTheNewCoreStarts)
{
    qint64 orphanPid = 0;
    {
        // The guard lives just long enough to start the orphan. If the variable were still set
        // later, the new core would inherit it and ignore the terminate request at the end of the
        // test.
        EnvGuard env;
        env.set("DEVCORE_IGNORE_TERM", "1");
        orphanPid = startForeign(devcorePath(), coreArguments(m_dir)).processId();
    }
    writePidFile(QByteArray::number(orphanPid));
    // Its handler is in place once it has written its log.
    ASSERT_TRUE(waitUntil([&] { return !readFile(m_dir.filePath(QStringLiteral("ffi/devcore.log"))).isEmpty(); }));

    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>(), m_clock);
    std::optional<QVariantMap> started;
    auto starting = storeResult(manager.start(coreArguments(m_dir), devcorePath(), {}), &started);
    // The highest number of cores seen at one time. It is sampled on every pass of the waits
    // below, and a value of 2 would mean that the new core started before the orphan had gone.
    std::size_t mostCores = 0;
    const auto watch = [&](int ms) {
        // The condition is never true, so this samples for the full time given.
        waitUntil(
            [&] {
                mostCores = std::max(mostCores, coresOfThisTest().size());
                return false;
            },
            ms);
    };

    // Asked to end, it runs on: nothing new starts and its PID file stays, up to the last
    // moment before the kill.
    watch(300);
    // 4900 of the 5000 ms have passed on the manual clock, so the kill is not due yet. The 100 ms
    // added further down complete the five seconds.
    m_clock.advance(std::chrono::milliseconds(4900));
    watch(300);
    EXPECT_FALSE(started);
    EXPECT_TRUE(processAlive(orphanPid));
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(orphanPid));

    // At five seconds it is killed, and only once it has gone does the new core start.
    m_clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(waitUntil([&] {
        // After the kill the manager polls on the same clock until the orphan has gone. Each pass
        // therefore moves the clock by one poll interval, and stops moving it once the start has
        // an answer.
        mostCores = std::max(mostCores, coresOfThisTest().size());
        if (!started) {
            m_clock.advance(ProcessManager::kGonePollInterval);
        }
        return started.has_value();
    }));
    ASSERT_TRUE(started->value(QStringLiteral("success")).toBool())
        << started->value(QStringLiteral("error")).toString().toStdString();
    const qint64 pid = started->value(QStringLiteral("pid")).toLongLong();
    EXPECT_FALSE(processAlive(orphanPid));
    // The list must hold exactly the new core: the orphan is no longer in it and no extra core was
    // launched.
    EXPECT_EQ(coresOfThisTest(), std::vector<qint64> { pid });
    EXPECT_EQ(mostCores, 1U) << "the two cores never ran side by side";
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(pid));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("进程 libclash-helper.exe 停止超时，强制终止")));
    ASSERT_TRUE(runTask(manager.stop()).value(QStringLiteral("success")).toBool());
}

// What cannot end it (on Windows: a core of another session, access denied) fails the start.
class PowerlessProcessControl final : public ProcessControl
{
public:
    QCoro::Task<std::optional<QString>> imageName(qint64 pid) override { return m_real.imageName(pid); }
    QCoro::Task<std::optional<Identity>> identify(qint64 pid) override { return m_real.identify(pid); }
    // Claims success without sending a signal. The manager can therefore not rely on this answer
    // and has to look whether the process is really gone, which identify() answers truthfully.
    QCoro::Task<CommandResult> killPid(qint64, bool) override { co_return CommandResult::of(0); }
    QCoro::Task<CommandResult> killByExecutable(QString) override { co_return CommandResult::of(1); }
    bool ownsLoopbackConnection(qint64, quint16, quint16) override { return false; }

private:
    ProcProcessControl m_real;
};

TEST_F(ProcessManagerTest, AnOrphanThatWillNotGoFailsTheStartAndKeepsItsPidFile)
{
    const qint64 orphanPid = startForeign(devcorePath(), coreArguments(m_dir)).processId();
    writePidFile(QByteArray::number(orphanPid));
    ProcessManager manager(m_logger, pidFile(), std::make_shared<PowerlessProcessControl>(), m_clock);
    std::optional<QVariantMap> started;
    auto starting = storeResult(manager.start(coreArguments(m_dir), devcorePath(), {}), &started);
    // Each pass moves the clock by a whole second, so the manager's waits run out after a few
    // passes instead of in real time.
    ASSERT_TRUE(waitUntil([&] {
        m_clock.advance(std::chrono::seconds(1));
        return started.has_value();
    }));
    EXPECT_FALSE(started->value(QStringLiteral("success")).toBool());
    // The message joins two parts: that the process left by the last run could not be stopped, and
    // the reason with its PID.
    EXPECT_EQ(started->value(QStringLiteral("error")).toString(),
        QStringLiteral("无法停止上次运行遗留的进程: 孤立进程无法停止 (PID %1)").arg(orphanPid));
    EXPECT_EQ(coresOfThisTest(), std::vector<qint64> { orphanPid }) << "no second core beside it";
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(orphanPid)) << "a later start can still find it";
}

// Told to end, an orphan first lets go of its executable and only then of its sockets: for that
// moment the system can no longer say what it runs, and it is not gone.
class EndingOrphanControl final : public ProcessControl
{
public:
    // Plays one orphan by script and leaves every other PID to the real control, so the core that
    // the manager starts later is a real one. The orphan passes through three states: running with
    // a readable path, ending with an empty path once killPid() was called, and gone after
    // letItGo().
    EndingOrphanControl(qint64 orphan, QString core)
        : m_orphan(orphan)
        , m_core(std::move(core))
    {
    }

    void letItGo() { m_gone = true; }

    QCoro::Task<std::optional<QString>> imageName(qint64 pid) override { return m_real.imageName(pid); }
    QCoro::Task<std::optional<Identity>> identify(qint64 pid) override
    {
        if (pid != m_orphan) {
            return m_real.identify(pid);
        }
        // Before the request the answer is the core's path with ending false; after it the path is
        // empty and ending is true. A manager that went by the path alone would take the orphan
        // for a foreign process at that point and start a second core.
        Identity identity;
        identity.ownedByThisUser = true;
        identity.ending = m_asked;
        identity.executablePath = m_asked ? QString() : m_core;
        return ready(m_gone ? std::nullopt : std::optional(identity));
    }
    QCoro::Task<CommandResult> killPid(qint64 pid, bool force) override
    {
        if (pid != m_orphan) {
            return m_real.killPid(pid, force);
        }
        // No signal is sent. The call just moves the scripted orphan on to its ending state.
        m_asked = true;
        return ready(CommandResult::of(0));
    }
    QCoro::Task<CommandResult> killByExecutable(QString path) override { return m_real.killByExecutable(path); }
    bool ownsLoopbackConnection(qint64, quint16, quint16) override { return false; }

private:
    // Wraps a finished value in a task. With it identify() and killPid() can stay plain functions
    // that either return such a task or pass on the one from the real control.
    template <typename T> static QCoro::Task<T> ready(T value) { co_return value; }

    ProcProcessControl m_real;
    qint64 m_orphan;
    QString m_core;
    bool m_asked = false;
    bool m_gone = false;
};

TEST_F(ProcessManagerTest, AnOrphanOnItsWayOutIsWaitedForThoughItsExecutableCanNoLongerBeRead)
{
    // A PID far above the system's limit: no process of its own can be confused with it.
    constexpr qint64 orphanPid = 2147480000;
    writePidFile(QByteArray::number(orphanPid));
    const auto control = std::make_shared<EndingOrphanControl>(orphanPid, devcorePath());
    ProcessManager manager(m_logger, pidFile(), control, m_clock);
    std::optional<QVariantMap> started;
    auto starting = storeResult(manager.start(coreArguments(m_dir), devcorePath(), {}), &started);
    // Each round first lets the manager reach its next wait and then moves the clock by one poll
    // interval. The manager thus gets many chances to ask again, and each time it hears that the
    // orphan is still ending.
    for (int poll = 0; poll < 20; ++poll) {
        spin(5);
        m_clock.advance(ProcessManager::kGonePollInterval);
    }
    spin(20);
    EXPECT_FALSE(started) << "no core beside one that is still ending";
    EXPECT_TRUE(coresOfThisTest().empty());
    // The PID file still names the orphan, so it could be found again if this program ended now.
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(orphanPid));

    // From here on identify() returns nothing for the orphan, and the next poll lets the waiting
    // start go on.
    control->letItGo();
    ASSERT_TRUE(waitUntil([&] {
        m_clock.advance(ProcessManager::kGonePollInterval);
        return started.has_value();
    }));
    ASSERT_TRUE(started->value(QStringLiteral("success")).toBool())
        << started->value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(coresOfThisTest(), std::vector<qint64> { started->value(QStringLiteral("pid")).toLongLong() });
    ASSERT_TRUE(runTask(manager.stop()).value(QStringLiteral("success")).toBool());
}

TEST_F(ProcessManagerTest, OverlappingStartsShareOneLaunch)
{
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    std::optional<QVariantMap> first;
    std::optional<QVariantMap> second;
    // Both starts are requested without spinning in between, so the second comes while the first
    // is still under way. The two results are declared before the calls and outlive them, since
    // each coroutine writes through the pointer it was given.
    storeResult(manager.start(coreArguments(m_dir), devcorePath(), {}), &first);
    storeResult(manager.start(coreArguments(m_dir), devcorePath(), {}), &second);
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    ASSERT_TRUE(first->value(QStringLiteral("success")).toBool())
        << first->value(QStringLiteral("error")).toString().toStdString();
    // The maps are equal including the PID, so both callers were told about the same process; the
    // list of cores below confirms that there is just one.
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(coresOfThisTest(), std::vector<qint64> { first->value(QStringLiteral("pid")).toLongLong() });

    // Once it is over, a start is a start again: the running core is not doubled.
    EXPECT_EQ(runTask(manager.start(coreArguments(m_dir), devcorePath(), {})).value(QStringLiteral("error")),
        QStringLiteral("进程已经在运行"));
    ASSERT_TRUE(runTask(manager.stop()).value(QStringLiteral("success")).toBool());
    EXPECT_TRUE(coresOfThisTest().empty());
}

TEST_F(ProcessManagerTest, ACoreWhosePidFileCannotBeWrittenIsStoppedAndTheStartFails)
{
    // A directory where the PID file should be: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(pidFile()));
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    std::vector<int> exits;
    const QVariantMap started
        = runTask(manager.start(coreArguments(m_dir), devcorePath(), [&](int code) { exits.push_back(code); }));
    // The PID is known only once the core runs, so the file is written after the launch. When that
    // fails the core has to be stopped again, because a later run could not find it.
    EXPECT_FALSE(started.value(QStringLiteral("success")).toBool());
    EXPECT_TRUE(started.value(QStringLiteral("error")).toString().contains(QStringLiteral("无法写入 PID 文件")));
    EXPECT_FALSE(manager.childPid().has_value()) << "no child is left running";
    // The caller's exit callback still runs exactly once for the core that was stopped again.
    EXPECT_EQ(exits.size(), 1U);
}

TEST_F(ProcessManagerTest, APidFileNamingAForeignProcessIsNeverActedOn)
{
    // A running process that this user could signal but that is no core. It stands for a PID which
    // the system has given to another program since the file was written.
    QProcess &foreign = startForeign(QStringLiteral("sleep"), { QStringLiteral("30") });
    const QByteArray pid = QByteArray::number(foreign.processId());
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());

    writePidFile(pid);
    EXPECT_FALSE(runTask(manager.isRunning()));
    EXPECT_FALSE(QFile::exists(pidFile())) << "a PID that is not a core counts as no process";
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("清理无效的 PID 文件: %1").arg(pidFile())));

    // The file is written anew before each call, because the call before it has removed it.
    writePidFile(pid);
    // Passing true changes nothing: without a core there is nothing to act on.
    EXPECT_EQ(runTask(manager.stop(true)).value(QStringLiteral("error")), QStringLiteral("进程未在运行"));
    writePidFile(pid);
    // The executable is missing, so this start must fail. The prefix shows where: at the launch
    // itself, and so after the foreign PID had been dismissed.
    EXPECT_TRUE(runTask(manager.start({}, m_dir.filePath(QStringLiteral("missing.exe")), {}))
                    .value(QStringLiteral("error"))
                    .toString()
                    .startsWith(QStringLiteral("启动进程失败: ")))
        << "the foreign PID does not block a start";
    spin(200);
    EXPECT_EQ(foreign.state(), QProcess::Running);
}

TEST_F(ProcessManagerTest, UnreadablePidFileContentIsNoPidAndStaysInPlace)
{
    ProcessManager manager(m_logger, pidFile(), std::make_shared<ScopedProcessControl>());
    // The first three contents are not numbers as a whole, "12abc" included, which is not read as
    // 12. They give no PID and the file stays. "-1" does parse, but names no process, so
    // isRunning() removes the file as stale.
    for (const QByteArray &content : { QByteArray("abc"), QByteArray(""), QByteArray("12abc"), QByteArray("-1") }) {
        writePidFile(content);
        EXPECT_EQ(manager.getPidFromFile(), content == "-1" ? std::optional<qint64>(-1) : std::nullopt)
            << content.constData();
        EXPECT_FALSE(runTask(manager.isRunning())) << content.constData();
        EXPECT_EQ(QFile::exists(pidFile()), content != "-1")
            << "only a parsed PID of no core is cleaned: " << content.constData();
        // With or without the file, a stop then finds nothing to do.
        EXPECT_EQ(runTask(manager.stop()).value(QStringLiteral("error")), QStringLiteral("进程未在运行"));
    }
    writePidFile(" 42\n");
    EXPECT_EQ(manager.getPidFromFile(), 42) << "white space is trimmed";
}

// A control that only records: killByName's own logic, without reaching real processes.
class RecordingControl final : public ProcessControl
{
public:
    // The answer to a kill by executable is supplied by the test as a function, so it can differ
    // per case and may also throw. The other calls report that no process exists.
    explicit RecordingControl(std::function<CommandResult()> byName)
        : m_byName(std::move(byName))
    {
    }
    QCoro::Task<std::optional<QString>> imageName(qint64) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Identity>> identify(qint64) override { co_return std::nullopt; }
    QCoro::Task<CommandResult> killPid(qint64, bool) override { co_return CommandResult::of(0); }
    bool ownsLoopbackConnection(qint64, quint16, quint16) override { return false; }
    QCoro::Task<CommandResult> killByExecutable(QString executablePath) override
    {
        names.append(executablePath);
        // Called inside the coroutine, so an exception from it reaches the manager when it awaits
        // the task, as with a real command that cannot be run.
        co_return m_byName();
    }
    QStringList names;

private:
    std::function<CommandResult()> m_byName;
};

TEST_F(ProcessManagerTest, KillByNameWithoutAChildKillsOnlyOurCoreExecutableAndRemovesThePidFile)
{
    // One outcome of the kill by executable: what the control answers, what killByName() must
    // return for it, and a piece of the log line it must leave.
    struct Row {
        const char *name;
        std::function<ProcessControl::CommandResult()> byName;
        QVariantMap expected;
        const char *log;
    };
    // The second and third rows return the same map to the caller; only the log tells a command
    // that found nothing from one that could not run. The log is shared by all rows, so each row
    // looks for a text of its own.
    const std::vector<Row> rows {
        { "killed", [] { return ProcessControl::CommandResult::of(0); },
            { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("进程已杀死") } },
            "删除PID文件: " },
        { "none found",
            [] {
                return ProcessControl::CommandResult { 128, QStringLiteral("ERROR: not found") };
            },
            { { QStringLiteral("success"), false },
                { QStringLiteral("message"), QStringLiteral("找不到进程或杀死失败") } },
            "taskkill命令执行失败: ERROR: not found" },
        { "command cannot run",
            []() -> ProcessControl::CommandResult { throw std::runtime_error("taskkill: 找不到程序"); },
            { { QStringLiteral("success"), false },
                { QStringLiteral("message"), QStringLiteral("找不到进程或杀死失败") } },
            "执行taskkill命令失败: taskkill: 找不到程序" },
    };
    for (const auto &row : rows) {
        auto control = std::make_shared<RecordingControl>(row.byName);
        ProcessManager manager(m_logger, pidFile(), control);
        manager.setCoreExecutable(devcorePath());
        // No PID can be read from this, so the manager has no process to go by, yet there is a
        // file to remove. It must be gone after every row, also after those where the kill failed.
        writePidFile("abc");
        EXPECT_EQ(runTask(manager.killByName()), row.expected) << row.name;
        // The control gets the full path that was set as the core executable, and gets it exactly
        // once.
        EXPECT_EQ(control->names, QStringList { devcorePath() }) << row.name;
        EXPECT_FALSE(QFile::exists(pidFile())) << row.name;
        EXPECT_TRUE(hasLog(m_logger, QString::fromUtf8(row.log))) << row.name;
    }
}

TEST_F(ProcessManagerTest, KillByNameWithAChildKillsItThroughTheManager)
{
    // A kill by executable would be answered with success here, so the result alone could not
    // reveal one. The recorded names do.
    auto control = std::make_shared<RecordingControl>([] { return ProcessControl::CommandResult::of(0); });
    ProcessManager manager(m_logger, pidFile(), control);
    ASSERT_TRUE(
        runTask(manager.start(coreArguments(m_dir), devcorePath(), {})).value(QStringLiteral("success")).toBool());
    // The code -9 shows that the child was killed outright, whereas a stop by request gives 0.
    EXPECT_EQ(runTask(manager.killByName()),
        (QVariantMap { { QStringLiteral("success"), true }, { QStringLiteral("exitCode"), -9 } }));
    EXPECT_TRUE(control->names.isEmpty()) << "no kill by image name while we hold the child";
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("通过内部进程管理停止进程: libclash-helper.exe")));
    EXPECT_FALSE(QFile::exists(pidFile()));
}
} // namespace

namespace
{
// Everything below `root` except `skip`: each entry's kind and, for files and links, what they
// hold or point at. Links are not followed.
std::map<QString, QString> snapshot(const QString &root, const QString &skip)
{
    // The map is keyed and sorted by path, so two snapshots can be compared as a whole. An entry
    // that was added, removed, retyped or rewritten makes them differ.
    std::map<QString, QString> entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash is added so that just the folder and its contents are left out. With a skip of
        // "/r/run", the path "/r/run/x" is skipped but "/r/run-user" is kept.
        if (path == skip || path.startsWith(skip + QLatin1Char('/'))) {
            continue;
        }
        const QFileInfo info(path);
        // Links are asked for first, because isDir() and isFile() look at the target of a link.
        if (info.isSymLink()) {
            entries[path] = QStringLiteral("link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            entries[path] = QStringLiteral("dir %1").arg(info.ownerId());
        } else if (info.isFile()) {
            entries[path] = QStringLiteral("file ") + QString::fromUtf8(readFile(path));
        } else {
            // A FIFO ends up here and is not opened, since reading from it would block the test.
            entries[path] = QStringLiteral("other");
        }
    }
    return entries;
}

bool isRegularFile(const QString &path)
{
    struct stat info {
    };
    // lstat() looks at the entry itself, so a symbolic link to a regular file does not pass, as it
    // would with stat().
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Opens a FIFO for writing when the test has not finished in time: a reader that waits on it
// is let go, so a fault fails the test instead of hanging it.
class FifoWatchdog
{
public:
    // The path is converted while the constructor runs, so the thread works on its own copy. It
    // then sleeps until finish() is called or ten seconds are over.
    explicit FifoWatchdog(QString path)
        : m_thread([this, native = QFile::encodeName(path)] {
            std::unique_lock lock(m_mutex);
            // Returns false only when the time ran out with m_finished still unset. The test calls
            // finish() after at most eight seconds of spinning, so this happens when the event
            // loop itself is stuck.
            if (!m_done.wait_for(lock, std::chrono::seconds(10), [this] { return m_finished; })) {
                m_released = true;
                // With O_NONBLOCK the open fails at once if nobody is reading the FIFO, so this
                // thread cannot hang. If there is a reader, its own open returns now, and the
                // close that follows gives it the end of the file.
                const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        })
    {
    }
    // Joins the thread even when the test leaves the scope early; destroying a thread that is
    // still joinable would end the program.
    ~FifoWatchdog() { finish(); }
    // True when a reader had to be let go.
    bool finish()
    {
        {
            // The flag is set under the lock so that the thread cannot miss it between checking
            // the condition and going to sleep.
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // A second call, as from the destructor after an explicit one, finds the thread joined and
        // just returns the same answer.
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_released { false };
    // Declared last, so the mutex, the condition variable and the flags exist before the thread
    // starts to use them.
    std::thread m_thread;
};

// A row combines a way to set up the runtime directory with something to plant at the PID path.
// The two run at different times: the PID path is known only after the directory has been
// resolved.
struct PidPathCase {
    const char *name;
    // Makes the runtime directory as the row wants it; false when it could not.
    std::function<bool(const QString &xdg)> prepareRuntime;
    // Puts something at the PID path inside the private directory, `victim` being a file of
    // the user's outside it.
    std::function<bool(const QString &pidPath, const QString &victim)> plant;
    bool needsRoot;
    bool fallsBack; // the runtime directory is refused and the uid-named one used
};

TEST_F(ProcessManagerTest, WhateverIsAtThePidPathTheStartReplacesItWithoutFollowingWaitingOrTouchingAnythingElse)
{
    // The mode is set separately because mkdir() applies the process's umask, and the directory
    // must be open to its owner alone.
    const auto privateRuntime
        = [](const QString &xdg) { return QDir().mkdir(xdg) && ::chmod(QFile::encodeName(xdg), 0700) == 0; };
    const auto nothing = [](const QString &, const QString &) { return true; };
    const std::vector<PidPathCase> cases {
        { "no file", privateRuntime, nothing, false, false },
        { "a regular file with a stale PID", privateRuntime,
            [](const QString &pid, const QString &) {
                // The number lies above the highest PID Linux hands out, so it names no process.
                QFile file(pid);
                return file.open(QIODevice::WriteOnly) && file.write("2147483646") > 0;
            },
            false, false },
        { "a symbolic link to one of the user's files", privateRuntime,
            [](const QString &pid, const QString &victim) { return QFile::link(victim, pid); }, false, false },
        { "a FIFO", privateRuntime,
            [](const QString &pid, const QString &) { return ::mkfifo(QFile::encodeName(pid).constData(), 0600) == 0; },
            false, false },
        { "a runtime directory of another owner",
            [](const QString &xdg) {
                return QDir().mkdir(xdg) && ::chmod(QFile::encodeName(xdg), 0700) == 0
                    && ::chown(QFile::encodeName(xdg), 65534, 65534) == 0;
            },
            nothing, true, true },
    };
    for (const PidPathCase &row : cases) {
        // Without root this row is reported as a failure rather than passed over in silence, and
        // the remaining rows still run.
        if (row.needsRoot && ::geteuid() != 0) {
            ADD_FAILURE() << row.name << ": making a directory of another owner needs root (chown)";
            continue;
        }
        // Every row works in a tree of its own, so nothing planted by an earlier one can influence
        // it.
        QTemporaryDir root;
        const QString xdg = root.filePath(QStringLiteral("run-user"));
        const QString tmp = root.filePath(QStringLiteral("tmp"));
        const QString victim = root.filePath(QStringLiteral("home/notes.txt"));
        ASSERT_TRUE(QDir().mkpath(tmp) && QDir().mkpath(root.filePath(QStringLiteral("home")))) << row.name;
        ASSERT_TRUE([&] {
            QFile file(victim);
            return file.open(QIODevice::WriteOnly) && file.write("precious") == 8;
        }()) << row.name;
        ASSERT_TRUE(row.prepareRuntime(xdg)) << row.name;

        // The directories and the user are passed in explicitly, so the result does not depend on
        // the environment in which the test runs.
        UserRuntimeDirectory::Environment environment;
        environment.xdgRuntimeDir = xdg;
        environment.temporaryRoot = tmp;
        environment.uid = ::geteuid();
        const auto resolved = UserRuntimeDirectory::resolve(root.filePath(QStringLiteral("data")), environment);
        ASSERT_FALSE(resolved.directory.isEmpty()) << row.name;
        // A refused runtime directory shows in two ways: the path lies below the temporary root,
        // and exactly one refusal is recorded.
        EXPECT_EQ(resolved.directory.startsWith(tmp + QStringLiteral("/kelmar-")), row.fallsBack)
            << row.name << ": " << resolved.directory.toStdString();
        EXPECT_EQ(resolved.refusals.size(), row.fallsBack ? 1 : 0) << row.name;
        const QString pidPath = QDir(resolved.directory).filePath(QStringLiteral("libclash-helper.exe.pid"));
        // Planted after the directory was resolved and before the snapshot, so the start is the
        // only thing that can account for a difference later.
        ASSERT_TRUE(row.plant(pidPath, victim)) << row.name;
        // The private directory is left out, since its contents are meant to change. The core
        // writes its logs below m_dir, which is outside this root, so they do not show up either.
        const auto before = snapshot(root.path(), resolved.directory);

        ProcessManager manager(m_logger, pidPath, std::make_shared<ScopedProcessControl>());
        std::optional<QVariantMap> started;
        {
            // The scope ends the watchdog before the checks. Eight seconds of waiting are shorter
            // than its ten, so a start that is slow but does not block the thread is not reported
            // as waiting on the FIFO.
            FifoWatchdog watchdog(pidPath);
            auto starting = storeResult(manager.start(coreArguments(m_dir), devcorePath(), {}), &started);
            waitUntil([&] { return started.has_value(); }, 8000);
            EXPECT_FALSE(watchdog.finish()) << row.name << ": the start waited on the PID path";
        }
        ASSERT_TRUE(started.has_value()) << row.name;
        ASSERT_TRUE(started->value(QStringLiteral("success")).toBool())
            << row.name << ": " << started->value(QStringLiteral("error")).toString().toStdString();
        const qint64 pid = started->value(QStringLiteral("pid")).toLongLong();
        // A link or FIFO must have been replaced by a plain file, not written through. That the
        // link's target is untouched is checked separately below.
        EXPECT_TRUE(isRegularFile(pidPath)) << row.name;
        EXPECT_EQ(readFile(pidPath), QByteArray::number(pid)) << row.name;
        EXPECT_EQ(snapshot(root.path(), resolved.directory), before) << row.name << ": something outside changed";
        EXPECT_EQ(readFile(victim), QByteArray("precious")) << row.name;

        ASSERT_TRUE(runTask(manager.stop()).value(QStringLiteral("success")).toBool()) << row.name;
        EXPECT_FALSE(QFileInfo::exists(pidPath)) << row.name;
        // The stop must leave everything outside the private directory as it was, just as the
        // start did.
        EXPECT_EQ(snapshot(root.path(), resolved.directory), before) << row.name;
    }
}
} // namespace

namespace
{
// A copy of the program's core in a folder of its own, as a second installation has.
QString installCore(const QString &folder)
{
    const QString help = QDir(folder).filePath(QStringLiteral("data/bundle/assets/help"));
    const QString core = QDir(help).filePath(QStringLiteral("libclash-helper.exe"));
    // An empty path tells the caller that the copy could not be made. QFile::copy() does not
    // overwrite, so each installation needs a folder of its own.
    if (!QDir().mkpath(help) || !QFile::copy(devcorePath(), core)) {
        return {};
    }
    QFile::setPermissions(core, QFile::permissions(devcorePath()));
    return core;
}

// The two copies' kills by executable reach only the copies, never the cores of other tests,
// so the real /proc control serves here.
TEST_F(ProcessManagerTest, TwoInstallationsNeverStopEachOthersCore)
{
    // The two copies have the same content and file name and differ just in their folder, so only
    // the full path tells them apart.
    const QString coreA = installCore(m_dir.filePath(QStringLiteral("a")));
    const QString coreB = installCore(m_dir.filePath(QStringLiteral("b")));
    ASSERT_FALSE(coreA.isEmpty());
    ASSERT_FALSE(coreB.isEmpty());
    const QString pidA = m_dir.filePath(QStringLiteral("run-a/libclash-helper.exe.pid"));
    const QString pidB = m_dir.filePath(QStringLiteral("run-b/libclash-helper.exe.pid"));
    for (const bool sharedPidFile : { false, true }) {
        SCOPED_TRACE(sharedPidFile ? "one PID file for both" : "a PID file each");
        auto control = std::make_shared<ProcProcessControl>();
        ProcessManager a(m_logger, pidA, control);
        // In the second round both managers use one file. B's start then puts its own PID there
        // and B's stop removes the file, so A has to recognise its core as its own child, without
        // help from the file.
        ProcessManager b(m_logger, sharedPidFile ? pidA : pidB, control);
        a.setCoreExecutable(coreA);
        b.setCoreExecutable(coreB);

        const QVariantMap startedA = runTask(a.start(coreArguments(m_dir), coreA, {}));
        ASSERT_TRUE(startedA.value(QStringLiteral("success")).toBool())
            << startedA.value(QStringLiteral("error")).toString().toStdString();
        const qint64 liveA = startedA.value(QStringLiteral("pid")).toLongLong();

        // B, started next, takes A's core for nobody's: not running, not stopped.
        EXPECT_FALSE(runTask(b.isRunning()));
        const QVariantMap startedB = runTask(b.start(coreArguments(m_dir), coreB, {}));
        ASSERT_TRUE(startedB.value(QStringLiteral("success")).toBool())
            << startedB.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_TRUE(processAlive(liveA));
        // The message is demanded only with a shared file; with separate ones B never comes across
        // A's PID.
        EXPECT_TRUE(hasLog(m_logger, QStringLiteral("PID %1 不是本程序的核心进程").arg(liveA)) || !sharedPidFile);

        // B's stop, and B's kill by name, end B's core only.
        EXPECT_TRUE(runTask(b.stop()).value(QStringLiteral("success")).toBool());
        // B's core has been stopped already, so there is nothing left to kill. A's core, which
        // bears the same file name, is running at this moment and must not be counted.
        EXPECT_EQ(runTask(b.killByName()).value(QStringLiteral("message")), QStringLiteral("找不到进程或杀死失败"));
        spin(100);
        EXPECT_TRUE(processAlive(liveA));
        EXPECT_TRUE(runTask(a.isRunning()));

        // A, started again while its core runs, still knows its own.
        EXPECT_EQ(runTask(a.start(coreArguments(m_dir), coreA, {})).value(QStringLiteral("error")),
            QStringLiteral("进程已经在运行"));
        // The file may be gone by now, yet the stop still succeeds and ends the core that A
        // started.
        EXPECT_TRUE(runTask(a.stop()).value(QStringLiteral("success")).toBool());
        EXPECT_FALSE(processAlive(liveA));
    }
}

// A process any user can start under the core's name: a copy of another program, and our very
// core run by another user. Neither is taken for a core left behind, and neither is signalled.
TEST_F(ProcessManagerTest, AProcessThatOnlyBearsTheCoresNameOrIsAnotherUsersIsNeverSignalled)
{
    const QString core = installCore(m_dir.filePath(QStringLiteral("ours")));
    ASSERT_FALSE(core.isEmpty());
    const QString impostorPath = m_dir.filePath(QStringLiteral("impostor/libclash-helper.exe"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(impostorPath).absolutePath()));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), impostorPath));
    QFile::setPermissions(impostorPath, QFile::ReadOwner | QFile::ExeOwner);
    // The impostor has the right file name but the wrong path and content. The second stranger,
    // added below when run as root, has the right path but the wrong owner.
    std::vector<QProcess *> strangers { &startForeign(impostorPath, { QStringLiteral("30") }) };
    if (::geteuid() == 0) {
        const QString missing = missingPrograms({ "setpriv" });
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        // Our core file, run as another uid: the test's folders on the way must let that user in
        // (only those: the system's own folders above are not ours to change).
        for (QString path = QFileInfo(core).absolutePath(); path.startsWith(m_dir.path());
             path = QFileInfo(path).absolutePath()) {
            ::chmod(QFile::encodeName(path).constData(), 0755);
        }
        // The core writes its logs here as the other user, who has no rights in the test's folders
        // beyond reading and passing through.
        const QString logs = m_dir.filePath(QStringLiteral("other-user-logs"));
        QDir().mkpath(logs);
        ::chmod(QFile::encodeName(logs).constData(), 0777);
        // setpriv changes the user and then replaces itself with the core, so the PID that
        // QProcess knows stays the same.
        strangers.push_back(&startForeign(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), core,
                QStringLiteral("1"), logs, QStringLiteral("3") }));
        // Until that replacement the PID still shows setpriv as its executable. Going on too early
        // would test a foreign program once more, and not the core under another user.
        ASSERT_TRUE(waitUntil([&] {
            const auto identity = ProcProcessControl().readIdentity(strangers.back()->processId());
            return identity && ProcessControl::sameExecutable(identity->executablePath, core);
        })) << "setpriv has become the core";
    } else {
        // The missing case counts as a failure, while the impostor is still checked below.
        ADD_FAILURE() << "running our core as another user needs root";
    }

    for (QProcess *stranger : strangers) {
        // The real control is used here, so a signal sent by mistake would reach the stranger and
        // show in its state.
        ProcessManager manager(m_logger, pidFile(), std::make_shared<ProcProcessControl>());
        manager.setCoreExecutable(core);
        writePidFile(QByteArray::number(stranger->processId()));
        EXPECT_FALSE(runTask(manager.isRunning()));
        EXPECT_FALSE(QFile::exists(pidFile())) << "the stale file is removed";
        // Written again because isRunning() has just removed the file as stale.
        writePidFile(QByteArray::number(stranger->processId()));
        EXPECT_EQ(runTask(manager.stop(true)).value(QStringLiteral("error")), QStringLiteral("进程未在运行"));
        // This searches by the path of the core. The second stranger runs exactly that file, so
        // its owner is what must keep it from being killed.
        EXPECT_FALSE(runTask(manager.killByName()).value(QStringLiteral("success")).toBool());
        spin(100);
        EXPECT_EQ(stranger->state(), QProcess::Running) << stranger->program().toStdString();
    }
}

// A process query that cannot be answered says so; the PID file stays, and the start fails
// with the reason instead of starting a second core beside one that may still run.
class BlindProcessControl final : public ProcessControl
{
public:
    QCoro::Task<std::optional<QString>> imageName(qint64) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Identity>> identify(qint64) override
    {
        throw std::runtime_error("/proc 不可用");
        // Not reached, but the co_return is what makes this function a coroutine. Without it the
        // exception would leave the call itself instead of being delivered when the task is
        // awaited.
        co_return std::nullopt;
    }
    QCoro::Task<CommandResult> killPid(qint64, bool) override
    {
        // Counted so that the test can show that a process whose identity is unknown gets no
        // signal.
        ++signalled;
        co_return CommandResult::of(0);
    }
    QCoro::Task<CommandResult> killByExecutable(QString) override { co_return CommandResult::of(128); }
    bool ownsLoopbackConnection(qint64, quint16, quint16) override { return false; }
    int signalled = 0;
};

TEST_F(ProcessManagerTest, AProcessQueryThatFailsIsUnknownNeverGone)
{
    auto control = std::make_shared<BlindProcessControl>();
    ProcessManager manager(m_logger, pidFile(), control);
    manager.setCoreExecutable(devcorePath());
    // Whether a process with this PID exists does not matter, because the control throws before it
    // looks.
    writePidFile("4242");
    // An unanswered question counts as running. Were it taken as "not running", the PID file would
    // be removed and a core that is perhaps still alive could not be found again.
    EXPECT_TRUE(runTask(manager.isRunning())) << "it may still run";
    EXPECT_EQ(readFile(pidFile()), QByteArray("4242"));
    const QVariantMap started = runTask(manager.start(coreArguments(m_dir), devcorePath(), {}));
    EXPECT_FALSE(started.value(QStringLiteral("success")).toBool());
    // The text is nested: the start could not stop the process left by the last run, because PID
    // 4242 could not be confirmed as a core, because the query failed with the control's own
    // message.
    EXPECT_EQ(started.value(QStringLiteral("error")).toString(),
        QStringLiteral("无法停止上次运行遗留的进程: 无法确认 PID 4242 是否为本程序的核心进程: /proc 不可用"));
    EXPECT_EQ(readFile(pidFile()), QByteArray("4242"));
    EXPECT_EQ(control->signalled, 0);
    // The start gave up before launching anything, so no core of this test exists.
    EXPECT_TRUE(coresOfThisTest().empty());
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("检查进程是否存在失败: /proc 不可用")));
}
} // namespace
