#include "app/models/json.h"
#include "app/platform/user_runtime_directory.h"
#include "program_runner.h"
#include "required_programs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <iostream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
const QStringList kDataTargets { QStringLiteral("GeoIP.dat"), QStringLiteral("GeoSite.dat"),
    QStringLiteral("GeoLite2-ASN.mmdb"), QStringLiteral("Geoip.metadb"), QStringLiteral("wintun.dll") };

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

    EXPECT_EQ(program.output().count(firstFrame), 1);
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("应用程序清理完成，准备退出")));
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
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces, so read from its closing bracket.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        const bool live = !rest.isEmpty() && rest[0] != "Z" && rest[0] != "X";
        if (live && rest.size() > 1 && rest[1].toLongLong() == parent && line.contains("(libclash-helper")) {
            cores.push_back(pid);
        }
    }
    return cores;
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const QByteArray state = line.mid(line.lastIndexOf(')') + 2, 1);
    return state == "Z" || state == "X";
}

TEST(ProgramStartup, AKilledProgramTakesItsCoreWithIt)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    program.start();
    ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("ClashService启动成功")); }))
        << program.output().toStdString();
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
    ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("ClashService启动成功")); }))
        << program.output().toStdString();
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
    ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("ClashService启动成功")); }))
        << program.output().toStdString();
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
}

TEST(ProgramStartup, AnUnreadableConfigurationFileIsLeftAsItWas)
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

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), malformed);
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("解析配置文件失败，使用默认配置")));
}
} // namespace

namespace
{
TEST(ProgramStartup, AnUnusableDataDirectoryIsReportedAndTheProgramStillRuns)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    // A plain file where the configuration directory belongs: the tree cannot be created.
    QFile blocker(program.path(QStringLiteral("data/configs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    program.start();
    ASSERT_TRUE(program.waitFor([&] { return program.output().contains(QStringLiteral("初始化应用失败")); }))
        << program.output().toStdString();
    EXPECT_EQ(program.process().state(), QProcess::Running);
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_TRUE(program.output().contains(QStringLiteral("应用程序清理完成，准备退出")));
}
} // namespace

namespace
{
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

qint64 fileSize(const QString &path) { return QFileInfo(path).size(); }

TEST(ProgramStartup, ASecondLaunchOverTheSameDataShowsTheFirstWindowAndTouchesNothingElse)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    program.start(keyfileSettings());
    ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("ClashService启动成功")); }))
        << program.output().toStdString();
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
} // namespace
