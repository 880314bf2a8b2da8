#include "app/models/json.h"
#include "app/platform/user_runtime_directory.h"
#include "program_runner.h"
#include "required_programs.h"
#include "test_dirs.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
// Expected under data/mihomo after the first start, and named by full path in the second start's
// output as already there.
const QStringList kDataTargets { QStringLiteral("GeoIP.dat"), QStringLiteral("GeoSite.dat"),
    QStringLiteral("GeoLite2-ASN.mmdb"), QStringLiteral("Geoip.metadb"), QStringLiteral("wintun.dll") };

// Searches the whole log, so a line left by an earlier run would count too; remove the logs before
// waiting on a restart.
bool startedUp(ProgramRunner &program) { return program.appLog().contains(QStringLiteral("Clash初始化完成")); }

TEST(ProgramStartup, CreatesItsDataTreeAndEndsCleanlyOnTerminate)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    // A log file from an earlier day that start-up must remove.
    QDir().mkpath(program.path(QStringLiteral("data/logs")));
    QFile stale(program.path(QStringLiteral("data/logs/app_20200101.log")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    program.start();
    ASSERT_TRUE(program.waitFor([&] { return startedUp(program); })) << program.output().toStdString();

    for (const char *sub : { "configs", "logs", "temp", "core", "mihomo/profiles", "pid" }) {
        EXPECT_TRUE(QFileInfo(program.path(QStringLiteral("data/") + QString::fromLatin1(sub))).isDir()) << sub;
    }
    for (const auto &target : kDataTargets) {
        EXPECT_TRUE(QFile::exists(program.path(QStringLiteral("data/mihomo/") + target))) << target.toStdString();
    }

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QStringList expectedLogs;
    for (const char *type : { "app", "core", "helper", "http", "mihomo", "subscribe" }) {
        expectedLogs << QStringLiteral("%1_%2.log").arg(QString::fromLatin1(type), today);
    }
    EXPECT_EQ(QDir(program.path(QStringLiteral("data/logs"))).entryList(QDir::Files, QDir::Name), expectedLogs);
    QFile appLog(program.path(QStringLiteral("data/logs/app_%1.log").arg(today)));
    ASSERT_TRUE(appLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(appLog.readAll().contains(QByteArrayLiteral("[APP] 版本: " KELMAR_VERSION "\n")))
        << "the build's version is in the log from the start";

    QFile config(program.path(QStringLiteral("data/configs/app_config.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    std::vector<std::string> keys;
    const Json saved = json::parse(config.readAll());
    for (const auto &[key, value] : saved.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> { "port", "socks-port", "mixed-port", "allow-lan", "mode", "log-level", "ipv6",
            "external-controller", "dns", "tun", "created_at", "updated_at", "log_filters", "min_log_level" }));

    // The first frame is announced once: the start-up benchmark times the program by that line.
    const QString firstFrame = QStringLiteral("首帧已显示");
    ASSERT_TRUE(program.waitFor([&] { return program.output().contains(firstFrame); }))
        << program.output().toStdString();

    QFile temp(program.path(QStringLiteral("data/temp/scratch.txt")));
    ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
    temp.close();

    const QString socket
        = QDir(program.runtimeDir())
              .filePath(UserRuntimeDirectory::installationDirectoryName(program.path(QStringLiteral("data")))
                  + QStringLiteral("/instance.socket"));
    EXPECT_TRUE(QFileInfo::exists(socket)) << "the hand-over socket lies in the user's runtime directory";
    EXPECT_TRUE(QFile::exists(program.path(QStringLiteral("data/kelmar.lock"))));

    EXPECT_EQ(program.output().count(firstFrame), 1);
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("应用程序清理完成，准备退出")));
    EXPECT_FALSE(QFile::exists(program.path(QStringLiteral("data/kelmar.lock")))) << "the lock is let go";
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(QFile::exists(temp.fileName())) << "shutdown empties the scratch directory";

    // A second start finds every data file and copies nothing. (The first run's log goes,
    // so that waiting for start-up cannot see its lines.)
    QDir(program.path(QStringLiteral("data/logs"))).removeRecursively();
    program.start();
    ASSERT_TRUE(program.waitFor([&] { return startedUp(program); })) << program.output().toStdString();
    const QString output = program.output();
    for (const auto &target : kDataTargets) {
        EXPECT_TRUE(output.contains(
            QStringLiteral("文件已存在: %1").arg(program.path(QStringLiteral("data/mihomo/") + target))))
            << target.toStdString();
    }
    EXPECT_FALSE(output.contains(QStringLiteral("复制文件成功")));
    EXPECT_EQ(program.terminate(), 0);
}

// The cores whose parent is `parent`, from the process table.
std::vector<qint64> coresOf(qint64 parent)
{
    std::vector<qint64> cores;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // /proc also holds directories that are no processes, such as "sys"; those fail the number
        // check. A process may also end between the listing and the open, and is then skipped in
        // the same way.
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces, so read from its closing bracket.
        const QByteArray line = stat.readAll();
        // For "412 (libclash-helper) S 400 ..." the text from two past the bracket is "S 400 ...",
        // so rest[0] is the state S and rest[1] the parent 400. The last bracket is taken because
        // the name may contain brackets itself.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        // Z is a zombie and X a dead process: both may still be listed although nothing runs any
        // more.
        const bool live = !rest.isEmpty() && rest[0] != "Z" && rest[0] != "X";
        // The kernel cuts the name to 15 characters, and "libclash-helper" is exactly 15 long, so
        // libclash-helper.exe appears without its ending. The size check covers a line too short
        // to hold a parent.
        if (live && rest.size() > 1 && rest[1].toLongLong() == parent && line.contains("(libclash-helper")) {
            cores.push_back(pid);
        }
    }
    return cores;
}

// A zombie counts as gone: after its parent's death the core may stay listed until its new parent
// collects it. A stat file that cannot be opened means the entry has already left the table.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    // One character, two past the last closing bracket: the state letter.
    const QByteArray state = line.mid(line.lastIndexOf(')') + 2, 1);
    return state == "Z" || state == "X";
}

// Whether the program's core started in time, as its log says.
bool coreStarted(ProgramRunner &program)
{
    return program.waitFor([&] { return program.appLog().contains(QStringLiteral("ClashService启动成功")); });
}

TEST(ProgramStartup, AKilledProgramTakesItsCoreWithIt)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    program.start();
    ASSERT_TRUE(coreStarted(program)) << program.output().toStdString();
    const std::vector<qint64> cores = coresOf(program.process().processId());
    ASSERT_EQ(cores.size(), 1U);

    // No shutdown sequence runs: SIGKILL, as a crash or the out-of-memory killer would end it.
    program.process().kill();
    program.process().waitForFinished();
    QElapsedTimer timer;
    timer.start();
    while (!processGone(cores.front()) && timer.elapsed() < 2000) {
        QThread::msleep(20);
    }
    EXPECT_TRUE(processGone(cores.front())) << "the core outlived the program";

    // The next start finds nothing left to mend and starts its own core.
    QDir(program.path(QStringLiteral("data/logs"))).removeRecursively();
    program.start();
    ASSERT_TRUE(coreStarted(program)) << program.output().toStdString();
    EXPECT_FALSE(program.appLog().contains(QStringLiteral("已经在运行")));
    EXPECT_EQ(program.terminate(), 0);
}

// The session's runtime directory made by another user (or opened to others): the program
// says so, keeps its PID file in the uid-named directory of its own instead, and runs.
TEST(ProgramStartup, ARuntimeDirectoryOfAnotherUserIsRefusedAndTheCoreRunsAllTheSame)
{
    if (::geteuid() != 0) {
        GTEST_FAIL() << "making a directory of another owner needs root (chown)";
    }
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    const QString foreign = program.path(QStringLiteral("foreign-runtime"));
    ASSERT_TRUE(QDir().mkdir(foreign));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), foreign);
    program.start(env);
    ASSERT_TRUE(coreStarted(program)) << program.output().toStdString();
    const std::vector<qint64> cores = coresOf(program.process().processId());
    ASSERT_EQ(cores.size(), 1U);

    EXPECT_TRUE(program.appLog().contains(
        QStringLiteral("PID 文件目录: 拒绝使用目录 %1: 属于其他用户 (uid 65534)").arg(foreign)))
        << program.appLog().toStdString();
    const QString own = QStringLiteral("/tmp/kelmar-%1/").arg(::geteuid())
        + UserRuntimeDirectory::installationDirectoryName(program.path(QStringLiteral("data")));
    const QString pidFile = own + QStringLiteral("/libclash-helper.exe.pid");
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("PID 文件: %1").arg(pidFile)));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    EXPECT_EQ(pid.readAll(), QByteArray::number(cores.front()));
    pid.close();
    EXPECT_TRUE(QDir(foreign).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    EXPECT_EQ(program.terminate(), 0);
    EXPECT_FALSE(QFile::exists(pidFile)) << "the shutdown removes it";
    QDir().rmdir(own);
    QDir().rmdir(QFileInfo(own).absolutePath()); // when no other program uses it
}

TEST(ProgramStartup, AnUnreadableConfigurationFileIsMovedAsideBeforeTheDefaultsAreWritten)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    const QString configFile = program.path(QStringLiteral("data/configs/app_config.json"));
    QDir().mkpath(QFileInfo(configFile).absolutePath());
    // Hand-edited and broken: a port that is not a number, and a mode in another case.
    const QByteArray malformed = R"({"port": "abc", "mode": "Global", "tun": {"enable": true}})";
    QFile file(configFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(malformed);
    file.close();

    program.start();
    ASSERT_TRUE(program.waitFor([&] { return startedUp(program); })) << program.output().toStdString();
    EXPECT_EQ(program.terminate(), 0);

    const QDir configs(QFileInfo(configFile).absolutePath());
    const QStringList aside = configs.entryList({ QStringLiteral("app_config.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << configs.entryList().join(QLatin1Char(' ')).toStdString();
    QFile kept(configs.filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), malformed) << "the user's file, whole";
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("解析配置文件失败，使用默认配置")));
    EXPECT_TRUE(program.appLog().contains(
        QStringLiteral("配置文件无法解析，已移到 %1，改用默认配置").arg(configs.filePath(aside.front()))))
        << program.appLog().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(json::parse(file.readAll()).value("port", 0), 10088) << "the defaults are written in its place";
}
} // namespace

namespace
{
TEST(ProgramStartup, AnUnusableDataDirectoryIsReportedAndTheProgramStillRuns)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    // A plain file where the configuration directory belongs: the tree cannot be created.
    QFile blocker(program.path(QStringLiteral("data/configs")));
    // An existing plain file of that name makes creating the directory fail, whatever rights the
    // test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    program.start();
    // Looks in the program's output and not in the app log, since the log files belong to the same
    // data tree that could not be set up.
    ASSERT_TRUE(program.waitFor([&] { return program.output().contains(QStringLiteral("初始化应用失败")); }))
        << program.output().toStdString();
    EXPECT_EQ(program.process().state(), QProcess::Running);
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_TRUE(program.output().contains(QStringLiteral("应用程序清理完成，准备退出")));
}
} // namespace

namespace
{
// Passed to the program and to the `gsettings` calls alike. If only one side had it, the two would
// use different stores and the checks would say nothing about the program.
QProcessEnvironment keyfileSettings()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    return env;
}

// `gsettings` in the program's own environment: the private keyfile store under its home.
QString gsettings(ProgramRunner &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(program.environment(keyfileSettings()));
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        const QString missing = missingPrograms({ "gsettings" });
        return missing.isEmpty() ? QStringLiteral("(gsettings failed)") : missing;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Gives 0 for a file that does not exist, so the later check for a size above 0 also proves that
// the log path is right. A new QFileInfo each time avoids a remembered size.
qint64 fileSize(const QString &path) { return QFileInfo(path).size(); }

TEST(ProgramStartup, ASecondLaunchOverTheSameDataShowsTheFirstWindowAndTouchesNothingElse)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    program.start(keyfileSettings());
    ASSERT_TRUE(coreStarted(program)) << program.output().toStdString();
    const std::vector<qint64> cores = coresOf(program.process().processId());
    ASSERT_EQ(cores.size(), 1U);

    // The first program has the system proxy on, as after a press of the power button: the
    // setting points at its port and the record says so.
    const QString port = QStringLiteral("18765");
    for (const QStringList &set : { QStringList { QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host"),
                                        QStringLiteral("127.0.0.1") },
             QStringList { QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"), port },
             QStringList {
                 QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("manual") } }) {
        ASSERT_EQ(gsettings(program, QStringList { QStringLiteral("set") } + set), QString());
    }
    const QString record = program.path(QStringLiteral("data/system_proxy_record.json"));
    QFile recordFile(record);
    ASSERT_TRUE(recordFile.open(QIODevice::WriteOnly));
    recordFile.write(QStringLiteral(R"({"host":"127.0.0.1","ports":[%1]})").arg(port).toUtf8());
    recordFile.close();
    const QString appLogPath = program.path(
        QStringLiteral("data/logs/app_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const qint64 logBefore = fileSize(appLogPath);
    const auto shownLines = [&] { return program.appLog().count(QStringLiteral("] 显示窗口")); };
    const qsizetype shownBefore = shownLines();
    ASSERT_GT(logBefore, 0);

    // The double click on the shortcut.
    QProcess second;
    second.setProcessEnvironment(program.environment(keyfileSettings()));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setWorkingDirectory(program.dir());
    QElapsedTimer took;
    took.start();
    second.start(program.path(QStringLiteral("kelmar")), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    const QString secondOutput = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains(QStringLiteral("已显示其窗口，本次启动退出"))) << secondOutput.toStdString();
    std::cout << "second launch ended after " << took.elapsed() << " ms\n";

    // The first one was asked for its window and keeps everything else: its core, its PID
    // file, its system proxy and record, its log file, which it goes on writing.
    EXPECT_TRUE(program.waitFor([&] { return shownLines() > shownBefore; })) << program.appLog().toStdString();
    EXPECT_EQ(program.process().state(), QProcess::Running);
    EXPECT_EQ(coresOf(program.process().processId()), cores);
    EXPECT_EQ(QString::fromUtf8([&] {
        QFile pid(QDir(program.runtimeDir())
                      .filePath(UserRuntimeDirectory::installationDirectoryName(program.path(QStringLiteral("data")))
                          + QStringLiteral("/libclash-helper.exe.pid")));
        return pid.open(QIODevice::ReadOnly) ? pid.readAll() : QByteArray();
    }()),
        QString::number(cores.front()));
    EXPECT_EQ(
        gsettings(program, { QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode") }),
        QStringLiteral("'manual'"));
    EXPECT_EQ(gsettings(program,
                  { QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port") }),
        port);
    EXPECT_TRUE(QFile::exists(record));
    EXPECT_GT(fileSize(appLogPath), logBefore) << "the first program's log file is still the one it writes";
    EXPECT_FALSE(program.appLog().contains(QStringLiteral("检测到孤立进程")));

    EXPECT_EQ(program.terminate(), 0);
}

// The elevated restart starts the next program and ends itself a moment later, without being
// asked to. That successor must not hand over to a program on its way out, which would leave
// none running: it waits, takes the directory and goes on as any start does.
TEST(ProgramStartup, AStartMadeByTheProgramsOwnRestartWaitsForItsPredecessorInsteadOfHandingOver)
{
    for (const int lettingGoMs : { 300, 1000 }) {
        ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
        program.start(keyfileSettings());
        ASSERT_TRUE(program.waitFor([&] { return program.output().contains(QStringLiteral("首帧已显示")); }))
            << program.output().toStdString();

        QProcess successor;
        successor.setProcessEnvironment(program.environment(keyfileSettings()));
        successor.setProcessChannelMode(QProcess::MergedChannels);
        successor.setWorkingDirectory(program.dir());
        successor.start(program.path(QStringLiteral("kelmar")), { QStringLiteral("--runas-admin") });
        ASSERT_TRUE(successor.waitForStarted());
        QThread::msleep(lettingGoMs);
        EXPECT_EQ(program.terminate(), 0);

        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("首帧已显示") && successor.state() == QProcess::Running && waited.elapsed() < 30000) {
            successor.waitForReadyRead(100);
            output += successor.readAll();
        }
        const QString text = QString::fromUtf8(output);
        EXPECT_EQ(successor.state(), QProcess::Running) << lettingGoMs << " ms: " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("首帧已显示"))) << "its own window";
        EXPECT_FALSE(text.contains(QStringLiteral("程序已在运行"))) << "no hand-over";

        successor.terminate();
        ASSERT_TRUE(successor.waitForFinished(20000));
        EXPECT_EQ(successor.exitCode(), 0);
        EXPECT_TRUE(program.appLog().contains(QStringLiteral("应用程序清理完成，准备退出")));
    }
}
} // namespace

namespace
{
constexpr unsigned int kOtherUid = 65534;

// Hands everything below `root` to `uid`, or opens it to everyone (0755 folders), as a copy
// of the program another user unpacked, or one a root run left behind, would be.
void chownTree(const QString &root, unsigned int uid)
{
    ::chown(QFile::encodeName(root).constData(), uid, uid);
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ::lchown(QFile::encodeName(it.next()).constData(), uid, uid);
    }
}

void chmodFolders(const QString &root, mode_t mode)
{
    ::chmod(QFile::encodeName(root).constData(), mode);
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ::chmod(QFile::encodeName(it.next()).constData(), mode);
    }
}

// Every folder open to all, but the runtime directory, which stays its owner's alone.
void openFolders(ProgramRunner &program)
{
    chmodFolders(program.dir(), 0755);
    chmodFolders(program.runtimeDir(), 0700);
}

// Needs root (to be another user) and setpriv; empty when both are there.
QString otherUserUnavailable()
{
    if (::geteuid() != 0) {
        return QStringLiteral("running as another user needs root");
    }
    return missingPrograms({ "setpriv" });
}

// The program's message for a start that cannot go on is on its console too; the message box
// itself waits for the user, and a terminate request ends that start with the failure code.
void expectFailedStart(ProgramRunner &program, const QString &message)
{
    ASSERT_TRUE(program.waitFor([&] { return program.output().contains(message); })) << program.output().toStdString();
    EXPECT_TRUE(program.output().contains(program.path(QStringLiteral("data")))) << "the folder is named";
    EXPECT_EQ(program.process().state(), QProcess::Running) << "the message box waits for the user";
    EXPECT_EQ(program.terminate(), 1);
    EXPECT_FALSE(program.output().contains(QStringLiteral("首帧已显示"))) << "no main window";
}

TEST(ProgramStartup, ALockHeldByAnotherUsersRunGivesAMessageAndAFailingExitNotSilence)
{
    const QString unavailable = otherUserUnavailable();
    ASSERT_TRUE(unavailable.isEmpty()) << unavailable.toStdString();
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    chownTree(program.dir(), kOtherUid);
    openFolders(program);
    ProgramRunner &holder = program;
    holder.startAs(kOtherUid);
    ASSERT_TRUE(coreStarted(holder)) << holder.output().toStdString();
    const qint64 holderPid = holder.process().processId();

    // This user's launch over the same folder: the holder is alive, but its hand-over socket
    // lies in the other user's runtime directory, out of reach.
    QTemporaryDir ownRuntime;
    QProcessEnvironment own;
    own.insert(QStringLiteral("XDG_RUNTIME_DIR"), ownRuntime.path());
    QProcess second;
    second.setProcessEnvironment(program.environment(own));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setWorkingDirectory(program.dir());
    second.start(program.path(QStringLiteral("kelmar")), {});
    ASSERT_TRUE(second.waitForStarted());
    QByteArray output;
    const QString message = QStringLiteral("正被另一个运行中的程序使用");
    QElapsedTimer timer;
    timer.start();
    while (!QString::fromUtf8(output).contains(message) && timer.elapsed() < 20000) {
        second.waitForReadyRead(100);
        output += second.readAll();
    }
    EXPECT_TRUE(QString::fromUtf8(output).contains(message)) << output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(output).contains(program.path(QStringLiteral("data"))));
    EXPECT_EQ(second.state(), QProcess::Running) << "the message box waits for the user";
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);

    EXPECT_EQ(holder.process().processId(), holderPid);
    EXPECT_EQ(holder.process().state(), QProcess::Running) << "the holder keeps running";
    EXPECT_EQ(holder.terminate(), 0);
}

TEST(ProgramStartup, ADataFolderTheUserCannotWriteGivesAMessageAndAFailingExitNotSilence)
{
    const QString unavailable = otherUserUnavailable();
    ASSERT_TRUE(unavailable.isEmpty()) << unavailable.toStdString();
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    // A copy the user unpacked, once run as root: that run made the data folder and ended
    // normally, so no lock is left, but the folder stays root's. The program's folder is the
    // user's, so the data stays beside it.
    program.start();
    ASSERT_TRUE(program.waitFor([&] { return startedUp(program); })) << program.output().toStdString();
    ASSERT_EQ(program.terminate(), 0);
    openFolders(program);
    chownTree(program.home(), kOtherUid);
    ASSERT_EQ(::chown(QFile::encodeName(program.dir()).constData(), kOtherUid, kOtherUid), 0);

    program.startAs(kOtherUid);
    expectFailedStart(program, QStringLiteral("无法使用数据目录"));
    EXPECT_TRUE(program.output().contains(QStringLiteral("没有写入该目录的权限"))) << program.output().toStdString();
}

// Installed as a package puts it: the program's folder is root's and the user cannot write to
// it. The user's data directory holds everything the run writes, the lock included, and the PID
// file is keyed by that directory; the core still comes from beside the program.
TEST(ProgramStartup, AProgramInAFolderTheUserCannotWriteKeepsItsDataInTheUsersDataDirectory)
{
    const QString unavailable = otherUserUnavailable();
    ASSERT_TRUE(unavailable.isEmpty()) << unavailable.toStdString();
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    openFolders(program);
    chownTree(program.home(), kOtherUid);
    const QString data = program.home() + QStringLiteral("/.local/share/kelmar/data");

    program.startAs(kOtherUid);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const auto log = [&] { return testfs::read(data + QStringLiteral("/logs/app_%1.log").arg(today)); };
    ASSERT_TRUE(program.waitFor([&] { return log().contains("ClashService启动成功"); }))
        << program.output().toStdString();

    EXPECT_TRUE(program.output().contains(QStringLiteral("使用用户数据目录作为基础路径: %1").arg(data)))
        << program.output().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("基础路径: %1").arg(data).toUtf8()));
    for (const char *file : { "configs/app_config.json", "mihomo/GeoIP.dat", "kelmar.lock" }) {
        EXPECT_TRUE(QFileInfo::exists(data + QLatin1Char('/') + QString::fromLatin1(file))) << file;
    }
    EXPECT_EQ(QFileInfo(data).ownerId(), kOtherUid);
    EXPECT_EQ(QDir(program.path(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("bundle") })
        << "nothing is written beside the program";

    const QString pidFile = QDir(program.runtimeDir())
                                .filePath(UserRuntimeDirectory::installationDirectoryName(data)
                                    + QStringLiteral("/libclash-helper.exe.pid"));
    const std::vector<qint64> cores = coresOf(program.process().processId());
    ASSERT_EQ(cores.size(), 1U);
    EXPECT_EQ(testfs::read(pidFile), QByteArray::number(cores.front())) << pidFile.toStdString();
    EXPECT_EQ(program.terminate(), 0);
}
} // namespace

namespace
{
struct InstallerRun {
    int exitCode = -1;
    QString output;
};

// The program run by the installer, over `program`'s data: without a display, which a run that
// opened a window would need.
InstallerRun runForTheInstaller(ProgramRunner &program, const char *mode)
{
    QProcessEnvironment env = program.environment(keyfileSettings());
    for (const char *display : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" }) {
        env.remove(QString::fromLatin1(display));
    }
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setWorkingDirectory(program.dir());
    run.start(program.path(QStringLiteral("kelmar")), { QString::fromLatin1(mode) });
    InstallerRun result;
    if (run.waitForFinished(40000) && run.exitStatus() == QProcess::NormalExit) {
        result.exitCode = run.exitCode();
    }
    result.output = QString::fromUtf8(run.readAll());
    return result;
}

TEST(InstallerModes, QuitEndsTheRunningProgramThroughItsShutdownAndThenFindsNothingToDo)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    program.start(keyfileSettings());
    ASSERT_TRUE(coreStarted(program)) << program.output().toStdString();
    const std::vector<qint64> cores = coresOf(program.process().processId());
    ASSERT_EQ(cores.size(), 1U);

    const InstallerRun quit = runForTheInstaller(program, "--quit");
    EXPECT_EQ(quit.exitCode, 0) << quit.output.toStdString();
    EXPECT_TRUE(quit.output.contains(QStringLiteral("正在运行的程序已退出"))) << quit.output.toStdString();
    EXPECT_FALSE(quit.output.contains(QStringLiteral("首帧已显示")));
    // The directory is let go as the last step before the exit.
    ASSERT_TRUE(program.process().waitForFinished(10000));
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
    const QString log = program.appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("收到安装程序的退出请求"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("应用程序清理完成，准备退出"))) << "the shutdown sequence ran";
    EXPECT_TRUE(processGone(cores.front())) << "its core went with it";

    const InstallerRun again = runForTheInstaller(program, "--quit");
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QStringLiteral("没有程序在数据目录"))) << again.output.toStdString();
    EXPECT_FALSE(QFile::exists(program.path(QStringLiteral("data/kelmar.lock")))) << "it leaves no lock behind";
}

// What only the program knows how to undo, after a run that ended without its shutdown sequence:
// the system proxy it left pointing at its port, and its PID folder outside the program's own.
TEST(InstallerModes, UninstallAfterAKilledRunPutsItsProxyBackAndRemovesItsPidFolderButNotTheUsersData)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    program.start(keyfileSettings());
    ASSERT_TRUE(coreStarted(program)) << program.output().toStdString();
    // As the power button leaves it: the setting points at the port, and the record says so.
    const QString port = QStringLiteral("18766");
    for (const char *schema : { "org.gnome.system.proxy.http", "org.gnome.system.proxy.https" }) {
        for (const auto &[key, value] :
            { std::pair { "host", QStringLiteral("127.0.0.1") }, std::pair { "port", port } }) {
            ASSERT_EQ(gsettings(program,
                          { QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key), value }),
                QString());
        }
    }
    ASSERT_EQ(gsettings(program,
                  { QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
                      QStringLiteral("manual") }),
        QString());
    const QString record = program.path(QStringLiteral("data/system_proxy_record.json"));
    QFile recordFile(record);
    ASSERT_TRUE(recordFile.open(QIODevice::WriteOnly));
    recordFile.write(QStringLiteral(R"({"host":"127.0.0.1","ports":[%1]})").arg(port).toUtf8());
    recordFile.close();
    program.process().kill();
    ASSERT_TRUE(program.process().waitForFinished());
    const QString pidFolder
        = QDir(program.runtimeDir())
              .filePath(UserRuntimeDirectory::installationDirectoryName(program.path(QStringLiteral("data"))));
    ASSERT_TRUE(QFileInfo::exists(pidFolder));

    const InstallerRun uninstall = runForTheInstaller(program, "--uninstall");
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output.toStdString();
    EXPECT_FALSE(uninstall.output.contains(QStringLiteral("首帧已显示")));
    EXPECT_EQ(
        gsettings(program, { QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode") }),
        QStringLiteral("'none'"))
        << uninstall.output.toStdString();
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_FALSE(QFileInfo::exists(pidFolder));
    EXPECT_TRUE(QFileInfo::exists(program.runtimeDir())) << "the session's directory is not the program's";
    EXPECT_FALSE(QFile::exists(program.path(QStringLiteral("data/kelmar.lock"))));
    // The data is the user's to keep or remove; the installer asks.
    EXPECT_TRUE(QFile::exists(program.path(QStringLiteral("data/configs/app_config.json"))));
    EXPECT_FALSE(program.appLog().isEmpty());
}
} // namespace
