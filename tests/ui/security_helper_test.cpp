// The security check before a start: real programs for the access check, scripted process
// lists for the detection, and real asset files.

#include "app/core/app_logger.h"
#include "app/utils/security_helper.h"
#include "manual_clock.h"
#include "run_coro.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Tests the three jobs of SecurityHelper: running a program to see whether it is blocked, naming
// security software from a process list, and loading the list of known processes. Each test gets
// its own temporary directory, manual clock and logger, builds helpers from listing() probes and
// writeFile() files, and drives their coroutines with runTask. Results are checked together with
// the log, because several failures are only told apart there. The known-process list is
// remembered for the whole process, so tests that need a fresh read must use a path not loaded
// before.
class SecurityHelperTest : public ::testing::Test
{
protected:
    // Substring match over the whole history of the test, so a prefix is enough, but a line left
    // by an earlier case also counts.
    [[nodiscard]] bool logged(LogType type, const QString &text) const
    {
        for (const auto &entry : logger.history(type)) {
            if (entry.toString().contains(text)) {
                return true;
            }
        }
        return false;
    }

    // A helper whose process list is `list` (none: the list could not be had).
    SecurityHelper::Probes listing(std::optional<QString> list, std::optional<bool> defender = std::nullopt)
    {
        SecurityHelper::Probes probes;
        // Captured by value, since the probe is called after listing() has returned.
        probes.processList = [list]() -> QCoro::Task<std::optional<QString>> { co_return list; };
        // Without a value the probe itself stays empty, which differs from a probe that answers
        // false.
        if (defender) {
            probes.defender = [defender]() -> QCoro::Task<std::optional<bool>> { co_return defender; };
        }
        return probes;
    }

    QString writeFile(const QString &name, const QByteArray &content, QFile::Permissions permissions = {})
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The given flags replace the file's mode, so a script needs its read permission listed
        // along with the execute one; no flags keep the default mode.
        if (permissions) {
            file.setPermissions(permissions);
        }
        return file.fileName();
    }

    QTemporaryDir dir;
    // Must stay above the logger, which is built from it: members are initialised in declaration
    // order.
    ManualClock clock;
    AppLogger logger { clock };
};

// Any exit code means the program was allowed to run, so 3 and 1 both count as accessible; only
// the failure to start gives false.
TEST_F(SecurityHelperTest, AccessCheckRunsTheProgramAndCountsAnyExitCode)
{
    SecurityHelper helper(logger, dir.filePath(QStringLiteral("none.json")), dir.path(), listing(QString()));
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The program really runs with "--help": it leaves a mark of its argument.
    const QString mark = dir.filePath(QStringLiteral("ran"));
    // Only %1 is filled in by arg(); $1 stays for the shell and receives the first argument the
    // helper passes.
    const QString script = writeFile(QStringLiteral("core.sh"),
        QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nexit 3\n").arg(mark).toUtf8(), executable);

    struct Case {
        const char *name;
        QString path;
        bool accessible;
        const char *line;
        LogType type;
    };
    // The two exit codes differ, so the line logged by the first case cannot satisfy the check of
    // the second. The last file has no execute permission, which makes its start fail.
    const Case cases[] = {
        { "exits 3 after reading --help", script, true, "程序运行完成，退出码: 3", LogType::app },
        { "/bin/false", QStringLiteral("/bin/false"), true, "程序运行完成，退出码: 1", LogType::app },
        { "a file that cannot be started",
            writeFile(QStringLiteral("not-a-program"), "plain text", QFile::ReadOwner | QFile::WriteOwner), false,
            "进程启动异常，可能被安全软件拦截", LogType::app },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runTask(helper.checkProgramAccessible(c.path)), c.accessible) << c.name;
        EXPECT_TRUE(logged(c.type, QString::fromUtf8(c.line))) << c.name;
        // A program that cannot start says so at once; none of these ends by the time-out.
        EXPECT_FALSE(logged(LogType::app, QStringLiteral("程序运行超时，可能被安全软件拦截"))) << c.name;
    }
    QFile ran(mark);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // echo ends the mark with a newline, hence the trim.
    EXPECT_EQ(ran.readAll().trimmed(), QByteArray("--help"));
}

// A program that has not even started when the wait is over counts as blocked, and is left
// to run: it is neither killed nor waited for.
TEST_F(SecurityHelperTest, AnAccessCheckPastItsTimeOutIsATimeOutAndTheProgramIsLeftAlone)
{
    SecurityHelper helper(logger, dir.filePath(QStringLiteral("none.json")), dir.path(), listing(QString()));
    // With no time to wait, the check gives up before the script can be seen running, and the log
    // states the limit as 0 s.
    helper.setAccessTimeout(std::chrono::milliseconds(0));
    const QString mark = dir.filePath(QStringLiteral("ran"));
    // The sleep keeps the mark from appearing before the checks that follow the time-out.
    const QString script = writeFile(QStringLiteral("core.sh"),
        QStringLiteral("#!/bin/sh\nsleep 0.3\necho \"$1\" > '%1'\n").arg(mark).toUtf8(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(runTask(helper.checkProgramAccessible(script)));
    EXPECT_TRUE(logged(LogType::app, QStringLiteral("程序运行超时，可能被安全软件拦截: 程序运行超时 (0 s)")));
    EXPECT_FALSE(logged(LogType::app, QStringLiteral("进程启动异常")));
    // Has to come before the wait below: the mark is absent now and appears later, which shows
    // that the script outlived the check. Waiting for it also keeps the temporary directory in
    // place until the script has written.
    EXPECT_FALSE(QFileInfo::exists(mark));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(mark); }, 10000));
}

TEST_F(SecurityHelperTest, AMissingCoreIsRefusedWithoutRunningAnything)
{
    SecurityHelper helper(logger, dir.filePath(QStringLiteral("none.json")), dir.path(), listing(QString()));
    const QString missing = dir.filePath(QStringLiteral("libclash-helper.exe"));
    EXPECT_FALSE(runTask(helper.checkProgramAccessible(missing)));
    EXPECT_TRUE(logged(LogType::app, QStringLiteral("程序文件不存在: ") + missing));
    // Neither the line before a run nor the one after it may appear, so the check ended at the
    // missing file.
    EXPECT_FALSE(logged(LogType::app, QStringLiteral("程序文件存在，检测可执行性")));
    EXPECT_FALSE(logged(LogType::app, QStringLiteral("程序运行完成")));
}

TEST_F(SecurityHelperTest, DetectionNamesEachCategoryOnceInOrderAndMatchesInsideLongerNames)
{
    struct Case {
        const char *name;
        std::optional<QString> list;
        std::optional<bool> defender;
        QStringList expected;
    };
    // The asset file does not exist, so these cases match against the built-in list. For example,
    // "my360TRAY.exe.old" contains 360Tray.exe when case is ignored and yields its category, while
    // 360sd.exe and 360Tray.exe share one category and yield it once.
    const Case cases[] = {
        { "two processes of one category", QStringLiteral("\"360sd.exe\",\"1\"\n\"360Tray.exe\",\"2\"\n"), std::nullopt,
            { QStringLiteral("360安全软件") } },
        { "inside a longer name and in other case", QStringLiteral("my360TRAY.exe.old\nqqpcmgr.exe\n"), std::nullopt,
            { QStringLiteral("360安全软件"), QStringLiteral("腾讯电脑管家") } },
        { "Defender comes first", QStringLiteral("QQPCMgr.exe"), true,
            { QStringLiteral("Windows Defender"), QStringLiteral("腾讯电脑管家") } },
        { "nothing known", QStringLiteral("bash\nsshd\n"), false, {} },
        { "no process list", std::nullopt, std::nullopt, {} },
    };
    for (const Case &c : cases) {
        SecurityHelper helper(
            logger, dir.filePath(QStringLiteral("none.json")), dir.path(), listing(c.list, c.defender));
        // Comparing whole lists checks the order as well as the names.
        EXPECT_EQ(runTask(helper.detectSecuritySoftware()), c.expected) << c.name;
    }
    // A list that could not be had gives the same empty result as one with nothing known; the log
    // records the failure.
    EXPECT_TRUE(logged(LogType::app, QStringLiteral("检测安全软件进程时出错")));
}

TEST_F(SecurityHelperTest, AFailingDefenderProbeIsLoggedAndTheListStillRead)
{
    SecurityHelper::Probes probes = listing(QStringLiteral("360Safe.exe"));
    // The unreachable co_return makes this lambda a coroutine, so the exception is carried by the
    // task and surfaces when it is awaited, not at the call.
    probes.defender = []() -> QCoro::Task<std::optional<bool>> {
        throw std::runtime_error("powershell missing");
        co_return true;
    };
    SecurityHelper helper(logger, dir.filePath(QStringLiteral("none.json")), dir.path(), std::move(probes));
    EXPECT_EQ(runTask(helper.detectSecuritySoftware()), QStringList { QStringLiteral("360安全软件") });
    EXPECT_TRUE(logged(LogType::app, QStringLiteral("检测Windows Defender时出错: powershell missing")));
}

TEST_F(SecurityHelperTest, TheAssetListIsReadOncePerProcessAndAMissingOrBrokenFileGivesTheBuiltInList)
{
    const QString asset = dir.filePath(QStringLiteral("security_software.json"));
    SecurityHelper missing(logger, asset, dir.path(), listing(QString()));
    EXPECT_EQ(missing.loadSecurityProcesses().size(), 4u);
    EXPECT_TRUE(logged(LogType::app, QStringLiteral("加载安全软件配置文件失败")));
    // The file that appears later is not read in the same run, not even by the next dashboard's
    // helper (a sign-out and sign-in builds a new one).
    writeFile(QStringLiteral("security_software.json"),
        R"({"security_processes":[{"process":"guard.exe","name":"Guard","category":"Guard Suite"}]})");
    // Still four: reading the new file would have given its single entry.
    EXPECT_EQ(missing.loadSecurityProcesses().size(), 4u);
    // Both names are in the process list, so the result shows which known-process list was used:
    // the built-in one knows 360tray.exe but not guard.exe.
    SecurityHelper nextDashboard(logger, asset, dir.path(), listing(QStringLiteral("guard.exe 360tray.exe")));
    EXPECT_EQ(runTask(nextDashboard.detectSecuritySoftware()), QStringList { QStringLiteral("360安全软件") });
    EXPECT_FALSE(logged(LogType::app, QStringLiteral("已加载1个安全软件进程配置")));

    // Same content under another path, which is not covered by the remembered result and is
    // therefore read.
    const QString other = writeFile(QStringLiteral("other_software.json"),
        R"({"security_processes":[{"process":"guard.exe","name":"Guard","category":"Guard Suite"}]})");
    SecurityHelper present(logger, other, dir.path(), listing(QStringLiteral("guard.exe")));
    EXPECT_EQ(runTask(present.detectSecuritySoftware()), QStringList { QStringLiteral("Guard Suite") });
    EXPECT_TRUE(logged(LogType::app, QStringLiteral("已加载1个安全软件进程配置")));

    int file = 0;
    // Invalid JSON, an object where the array belongs, and an entry without a category: each falls
    // back to the full built-in list, not to a partial one.
    for (const QByteArray &broken : { QByteArray("not json"), QByteArray(R"({"security_processes":{}})"),
             QByteArray(R"({"security_processes":[{"process":"a.exe","name":"A"}]})") }) {
        // A new name each round, broken_1 to broken_3; a repeated one could return the remembered
        // list without reading the file.
        const QString path = writeFile(QStringLiteral("broken_%1.json").arg(++file), broken);
        SecurityHelper helper(logger, path, dir.path(), listing(QString()));
        const auto &list = helper.loadSecurityProcesses();
        ASSERT_EQ(list.size(), 4u) << broken.toStdString();
        EXPECT_EQ(list[0].process, QStringLiteral("360Safe.exe"));
    }
}

TEST_F(SecurityHelperTest, TheInstalledAssetParsesAndTheTrustDirectoriesFollowTheProgram)
{
    SecurityHelper installed(logger, QStringLiteral(KELMAR_BUNDLE_DIR "/assets/config/security_software.json"),
        QStringLiteral("/opt/kelmar"), listing(QString()));
    EXPECT_GE(installed.loadSecurityProcesses().size(), 4u);
    // The count alone proves little, since the built-in fallback also has four entries; the absent
    // failure line shows that the file parsed.
    EXPECT_FALSE(logged(LogType::app, QStringLiteral("加载安全软件配置文件失败")));
    const QStringList directories = installed.getTrustDirectorySuggestions();
    ASSERT_EQ(directories.size(), 4);
    EXPECT_EQ(directories[0], QStringLiteral("/opt/kelmar"));
    EXPECT_EQ(directories[1], QStringLiteral("/opt/kelmar/data"));
}

TEST_F(SecurityHelperTest, TheLinuxProcessListNamesThisProcess)
{
    // Uses the real probes of the platform instead of listing().
    const SecurityHelper::Probes probes = SecurityHelper::platformProbes();
    ASSERT_TRUE(probes.processList);
    EXPECT_FALSE(probes.defender) << "no Defender probe here";
    const std::optional<QString> list = runTask(probes.processList());
    ASSERT_TRUE(list.has_value());
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Linux limits a process's short name to 15 characters, so a longer test program name may be
    // listed cut off.
    EXPECT_TRUE(list->contains(self.left(15))) << self.toStdString();
}
} // namespace
