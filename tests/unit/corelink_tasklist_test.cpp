#include "app/platform/windows/tasklist_parser.h"
#include "app/platform/windows/tasklist_process_control.h"

#include "run_coro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Outputs recorded from "tasklist /FI "PID eq N" /FO CSV /NH" on Windows 10 and 11.
const char *const kMatch = "\r\n\"libclash-helper.exe\",\"5124\",\"Console\",\"1\",\"28,604 K\"\r\n";
const char *const kOtherImage = "\"explorer.exe\",\"5124\",\"Console\",\"1\",\"112,332 K\"\r\n";
const char *const kNoTasks = "INFO: No tasks are running which match the specified criteria.\r\n";
// The Chinese edition's notice, in its console code page (GBK).
const char *const kNoTasksGbk = "\xd0\xc5\xcf\xa2: "
                                "\xc3\xbb\xd3\xd0\xd4\xcb\xd0\xd0\xb5\xc4\xc8\xce\xce\xf1\xc6\xa5\xc5\xe4\xd6\xb8\xb6"
                                "\xa8\xb1\xea\xd7\xbc\xa1\xa3\r\n";

struct ParseCase {
    const char *name;
    std::string output;
    std::int64_t pid;
    // std::nullopt where no row carries the PID, whatever else the output holds.
    std::optional<std::string> image;
};

TEST(TasklistParser, ReadsTheImageNameOfExactlyThatPid)
{
    const std::vector<ParseCase> cases {
        { "match", kMatch, 5124, "libclash-helper.exe" },
        { "another program under that PID", kOtherImage, 5124, "explorer.exe" },
        { "no task", kNoTasks, 5124, std::nullopt },
        { "no task, localised notice", kNoTasksGbk, 5124, std::nullopt },
        { "empty output", "", 5124, std::nullopt },
        // Mere containment of the digits is not a match: 512 is in 5124.
        { "PID that is a prefix of the listed one", kMatch, 512, std::nullopt },
        { "PID listed only as another column", "\"a.exe\",\"77\",\"Services\",\"5124\",\"1 K\"\r\n", 5124,
            std::nullopt },
        { "image name with a comma and a quote", "\"odd, \"\"name\"\".exe\",\"9\",\"Console\",\"1\",\"1 K\"\n", 9,
            "odd, \"name\".exe" },
        { "unix line ends", "\"libclash-helper.exe\",\"42\",\"Console\",\"1\",\"1 K\"\n", 42, "libclash-helper.exe" },
    };
    for (const auto &row : cases) {
        EXPECT_EQ(tasklist::imageNameForPid(row.output, row.pid), row.image) << row.name;
    }
}

TEST(TasklistParser, AsksForOnePidInCsvWithoutHeader)
{
    EXPECT_EQ(
        tasklist::pidQueryArguments(5124), (std::vector<std::string> { "/FI", "PID eq 5124", "/FO", "CSV", "/NH" }));
    EXPECT_EQ(tasklist::splitCsvLine(R"("a","","c")"), (std::vector<std::string> { "a", "", "c" }));
    EXPECT_EQ(tasklist::imageQueryArguments("libclash-helper.exe"),
        (std::vector<std::string> { "/FI", "IMAGENAME eq libclash-helper.exe", "/FO", "CSV", "/NH" }));
    EXPECT_EQ(tasklist::pidsForImageName(std::string(kMatch) + kOtherImage + kNoTasks, "LibClash-Helper.exe"),
        std::vector<std::int64_t> { 5124 });
}

// The Windows control runs its two commands for real; here they are small scripts that
// replay recorded outputs and write down the arguments they got.
class TasklistControlTest : public ::testing::Test
{
protected:
    // Writes an executable shell script and returns its path. The arguments are logged before the
    // body runs, so a call is recorded even if the body exits with an error. echo joins them with
    // spaces, so the single argument "PID eq 77" looks like three words in the log.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // Not an ASSERT: those return without a value, which a function returning QString cannot
        // do.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$@\" >> '" + m_dir.filePath(QStringLiteral("calls")).toUtf8() + "'\n" + body);
        // The buffered text has to be on disk before a shell reads it, and Linux may refuse to
        // execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QByteArray calls() const
    {
        QFile file(m_dir.filePath(QStringLiteral("calls")));
        // The file first appears when a script runs, so a failed open reads as no calls.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(TasklistControlTest, ImageNameComesFromTasklistOutput)
{
    TasklistProcessControl control(script(QStringLiteral("tasklist"), "printf '%s' '" + QByteArray(kMatch) + "'\n"),
        script(QStringLiteral("taskkill"), "exit 0\n"));
    EXPECT_EQ(runTask(control.imageName(5124)), QStringLiteral("libclash-helper.exe"));
    // The script prints the row of 5124 again, so this passes only if the PID in the row is
    // compared with the one asked for.
    EXPECT_EQ(runTask(control.imageName(77)), std::nullopt);
    EXPECT_EQ(runTask(control.imageName(0)), std::nullopt) << "0 is no process and is never asked about";
    // Three queries, two lines: PID 0 started no command.
    EXPECT_EQ(calls(), QByteArray("/FI PID eq 5124 /FO CSV /NH\n/FI PID eq 77 /FO CSV /NH\n"));
}

TEST_F(TasklistControlTest, KillsReportTaskkillsExitCodeAndErrorText)
{
    TasklistProcessControl control(script(QStringLiteral("tasklist"), "exit 0\n"),
        script(QStringLiteral("taskkill"),
            "echo 'ERROR: The process \"libclash-helper.exe\" not found.' >&2\nexit 128\n"));
    const auto byPid = runTask(control.killPid(5124, false));
    EXPECT_EQ(byPid.exitCode, 128);
    EXPECT_EQ(byPid.errorText, QStringLiteral("ERROR: The process \"libclash-helper.exe\" not found."));
    (void)runTask(control.killPid(5124, true));
    EXPECT_EQ(calls(), QByteArray("/PID 5124\n/F /PID 5124\n"));
}

// Three processes bear the core's image name: ours, a copy in another folder, and one of
// another user running our very file. Only the first is ended; a PID that cannot be asked
// about is not touched either.
TEST_F(TasklistControlTest, KillByExecutableEndsOnlyThisUsersProcessesOfThatFullPath)
{
    const QString core = QStringLiteral("C:/kelmar/data/bundle/assets/help/libclash-helper.exe");
    const QByteArray listing = "\"libclash-helper.exe\",\"5124\",\"Console\",\"1\",\"1 K\"\r\n"
                               "\"LIBCLASH-HELPER.EXE\",\"6000\",\"Console\",\"1\",\"1 K\"\r\n"
                               "\"libclash-helper.exe\",\"7000\",\"Console\",\"1\",\"1 K\"\r\n"
                               "\"libclash-helper.exe\",\"8000\",\"Console\",\"1\",\"1 K\"\r\n";
    const auto identify = [core](qint64 pid) -> std::optional<ProcessControl::Identity> {
        ProcessControl::Identity identity;
        identity.ownedByThisUser = pid != 7000;
        identity.executablePath = pid == 6000 ? QStringLiteral("C:/other/libclash-helper.exe") : core;
        if (pid == 8000) {
            throw std::runtime_error("access denied");
        }
        return identity;
    };
    TasklistProcessControl control(script(QStringLiteral("tasklist"), "printf '%s' '" + listing + "'\n"),
        script(QStringLiteral("taskkill"), "exit 0\n"), identify);
    EXPECT_EQ(runTask(control.killByExecutable(core)).exitCode, 0);
    EXPECT_EQ(calls(), QByteArray("/FI IMAGENAME eq libclash-helper.exe /FO CSV /NH\n/F /PID 5124\n"));

    const auto nobody = [](qint64) -> std::optional<ProcessControl::Identity> { return std::nullopt; };
    TasklistProcessControl empty(script(QStringLiteral("tasklist2"), "printf '%s' '" + listing + "'\n"),
        script(QStringLiteral("taskkill2"), "exit 0\n"), nobody);
    EXPECT_EQ(runTask(empty.killByExecutable(core)).exitCode, 128) << "nothing of ours: taskkill's not-found";
}

TEST_F(TasklistControlTest, ACommandThatCannotRunIsAnError)
{
    TasklistProcessControl control(
        m_dir.filePath(QStringLiteral("missing-tasklist")), m_dir.filePath(QStringLiteral("missing-taskkill")));
    EXPECT_TRUE(runTask(throwsRuntimeError(control.imageName(5124))));
    EXPECT_TRUE(runTask(throwsRuntimeError(control.killByExecutable(QStringLiteral("C:/libclash-helper.exe")))));
    // Off Windows there is no Win32 to ask who a PID is: unknown, not gone.
    EXPECT_TRUE(runTask(throwsRuntimeError(control.identify(5124))));
}
} // namespace
