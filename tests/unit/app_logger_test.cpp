#include "app/base/log_entry.h"
#include "app/core/app_logger.h"
#include "manual_clock.h"
#include "test_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
class AppLoggerTest : public ::testing::Test
{
protected:
    // Builds the expected path from the type's name and the date the manual clock stands at, so
    // the app type gives app_20250305.log. The literal date has to follow the clock's starting
    // time.
    QString file(LogType type) const { return dir.filePath(QStringLiteral("%1_20250305.log").arg(logTypeName(type))); }
    // Called straight after logging, so these tests also require that a record is readable from
    // the file by the time the call returns.
    QString contents(LogType type) const { return QString::fromUtf8(testfs::read(file(type))); }

    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
};

TEST_F(AppLoggerTest, ErrorLinesCarryErrorAndTraceInTheTypesFile)
{
    logger.initialize(dir.path());
    // Without a type the record goes to the app file. The trace keeps its line breaks and follows
    // on lines of its own, unlike line breaks in a message or an error, which are escaped.
    logger.error(QStringLiteral("x"), QStringLiteral("boom"), QStringLiteral("frame 1\nframe 2"));
    logger.error(QStringLiteral("y"), LogType::http, QStringLiteral("bad gateway"));

    EXPECT_EQ(
        contents(LogType::app), QStringLiteral("[2025-03-05 10:20:30.123] [ERROR] [APP] x - boom\nframe 1\nframe 2\n"));
    EXPECT_EQ(contents(LogType::http), QStringLiteral("[2025-03-05 10:20:30.123] [ERROR] [HTTP] y - bad gateway\n"));
}

TEST_F(AppLoggerTest, DefaultLevelsDropDebugAndKeepItOutOfMemory)
{
    logger.initialize(dir.path());
    logger.debug(QStringLiteral("hidden"));
    logger.info(QStringLiteral("shown"));

    // A size of one shows that the debug record was dropped before it reached memory, not merely
    // left out of the file.
    ASSERT_EQ(logger.history(LogType::app).size(), 1U);
    EXPECT_EQ(logger.history(LogType::app).front().message, QStringLiteral("shown"));
    EXPECT_FALSE(contents(LogType::app).contains(QStringLiteral("hidden")));
}

TEST_F(AppLoggerTest, TypeFilterDecidesWhetherARecordIsWritten)
{
    logger.initialize(dir.path());
    // The filter acts when a record is logged: turning the type back on does not bring the dropped
    // record back.
    logger.setLogFilter(LogType::core, false);
    logger.info(QStringLiteral("dropped"), LogType::core);
    EXPECT_TRUE(logger.history(LogType::core).empty());

    logger.setLogFilter(LogType::core, true);
    logger.info(QStringLiteral("kept"), LogType::core);
    EXPECT_TRUE(contents(LogType::core).endsWith(QStringLiteral("[INFO] [CORE] kept\n")));
    EXPECT_FALSE(contents(LogType::core).contains(QStringLiteral("dropped")));
}

// A node name or server message with line breaks must not write a record of its own.
TEST_F(AppLoggerTest, ControlCharactersInMessagesAndErrorsAreEscapedSoEachRecordIsOneLine)
{
    logger.initialize(dir.path());
    const QString forged = QStringLiteral("东京\r\n[2025-03-05 10:20:30.123] [INFO] [APP] 用户成功登出");
    logger.info(QStringLiteral("已选择节点: ") + forged);
    logger.error(QStringLiteral("API 业务错误"), QStringLiteral("a\u0000b\u001b[31m\u0085c\u2028d\te"));
    // Backslashes already in the text are not doubled, so a Windows path stays readable.
    logger.warning(QStringLiteral("plain C:\\Users\\kelmar stays"));

    // Each record ends in a line break; skipping empty parts drops the piece after the last one,
    // so three records give exactly three lines.
    const QStringList lines = contents(LogType::app).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << contents(LogType::app).toStdString();
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("[INFO] [APP] 已选择节点: 东京\\r\\n[2025-03-05 10:20:30.123] [INFO] [APP] 用户成功登出")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[ERROR] [APP] API 业务错误 - a\\x00b\\x1b[31m\\x85c\\u2028d\\te")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("plain C:\\Users\\kelmar stays")));
    EXPECT_FALSE(contents(LogType::app).contains(QLatin1Char('\r')));
    // The record in memory keeps the text as it came.
    EXPECT_EQ(logger.history(LogType::app).front().message, QStringLiteral("已选择节点: ") + forged);
}

// A node name can also reorder the line it is in (bidirectional controls) or pass written-out
// escapes for real ones; each must read in the file as what it is.
TEST(LogEscaping, BidirectionalControlsAndBackslashesThatWouldReadAsEscapesAreEscaped)
{
    struct Row {
        const char *name;
        QString text;
        QString written;
    };
    const std::vector<Row> rows {
        { "right-to-left override", QStringLiteral("节点\u202Egpj.exe"), QStringLiteral("节点\\u202egpj.exe") },
        { "every embedding, override and isolate",
            QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i"),
            QStringLiteral("a\\u202ab\\u202bc\\u202cd\\u202de\\u2066f\\u2067g\\u2068h\\u2069i") },
        { "a written-out line break", QStringLiteral("东京\\r\\n[INFO] 伪造"),
            QStringLiteral("东京\\\\r\\\\n[INFO] 伪造") },
        { "a written-out escape next to a real one", QStringLiteral("a\\x1b\u001b"), QStringLiteral("a\\\\x1b\\x1b") },
        { "a doubled backslash", QStringLiteral("a\\\\b"), QStringLiteral("a\\\\\\b") },
        { "a Windows path stays readable", QStringLiteral("C:\\Users\\kelmar\\data"),
            QStringLiteral("C:\\Users\\kelmar\\data") },
        { "the characters beside the ranges stay", QStringLiteral("\u2029x\u2065\u206A\u2030"),
            QStringLiteral("\\u2029x\u2065\u206A\u2030") },
    };
    for (const Row &row : rows) {
        EXPECT_EQ(escapeControlCharacters(row.text), row.written) << row.name;
    }
}

// The logs hold the account's e-mail address: nobody but the user reads them.
TEST_F(AppLoggerTest, LogFilesAndTheirDirectoryAreOwnerOnly)
{
    const auto mode = [](const QString &path) {
        struct stat info {
        };
        // The mask keeps the permission, set-id and sticky bits and drops the file type. A failed
        // stat gives -1, which no real mode can equal.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
    };
    const QString logs = dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_EQ(::chmod(QFile::encodeName(logs).constData(), 0755), 0); // as an earlier run may have left it
    logger.initialize(logs);
    // Cleaning leaves fresh files for the current day, and those have to be owner-only as well.
    for (const LogType type : kAllLogTypes) {
        logger.cleanLogs(type);
    }
    logger.info(QStringLiteral("demo@kelmar.invalid"));
    EXPECT_EQ(mode(logs), 0700);
    const QFileInfoList files = QDir(logs).entryInfoList(QDir::Files);
    // One file for each log type, so a new type means raising this number.
    ASSERT_EQ(files.size(), 6);
    for (const QFileInfo &info : files) {
        EXPECT_EQ(mode(info.absoluteFilePath()), 0600) << info.fileName().toStdString();
    }
}

TEST(AppLoggerLevels, MinimumLevelEnablesThatLevelAndAbove)
{
    struct Case {
        LogLevel minimum;
        // Indexed by the numeric value of LogLevel, so the columns have to stay in the enum's
        // order: debug, info, warning, error.
        std::array<bool, 4> enabled;
    };
    const Case cases[] = {
        { LogLevel::debug, { true, true, true, true } },
        { LogLevel::info, { false, true, true, true } },
        { LogLevel::warning, { false, false, true, true } },
        { LogLevel::error, { false, false, false, true } },
    };
    ManualClock clock;
    AppLogger logger(clock);
    for (const auto &c : cases) {
        // One logger serves all rows, so each call must fully replace the minimum set by the row
        // before.
        logger.setMinLogLevel(c.minimum);
        for (auto level : kAllLogLevels) {
            EXPECT_EQ(logger.isLevelEnabled(level), c.enabled[static_cast<std::size_t>(level)])
                << "minimum " << logLevelName(c.minimum).toStdString() << ", level "
                << logLevelName(level).toStdString();
        }
    }
}

TEST_F(AppLoggerTest, HistoryKeepsTheNewestThousandPerType)
{
    // A record of another type, logged first, shows that the limit is counted per type: the flood
    // of app records does not push it out.
    logger.info(QStringLiteral("other"), LogType::http);
    // The loop logs 1001 records, 0 to 1000, one more than is kept. Record 0 falls out and 1
    // becomes the oldest.
    for (int i = 0; i <= 1000; ++i) {
        logger.info(QString::number(i));
    }
    const auto &history = logger.history(LogType::app);
    ASSERT_EQ(history.size(), 1000U);
    EXPECT_EQ(history.front().message, QStringLiteral("1"));
    EXPECT_EQ(history.back().message, QStringLiteral("1000"));
    EXPECT_EQ(logger.history(LogType::http).size(), 1U);
}

TEST_F(AppLoggerTest, CleanLogsLeavesOnlyTodaysFreshFilesAndForeignFiles)
{
    testfs::write(dir.filePath(QStringLiteral("app_20250101.log")), "old");
    // This has today's name but an earlier run's text. The file has to survive the cleaning while
    // its content goes, which the empty-contents check below confirms.
    testfs::write(dir.filePath(QStringLiteral("app_20250305.log")), "earlier run today");
    testfs::write(dir.filePath(QStringLiteral("http_20250101.log")), "old");
    testfs::write(dir.filePath(QStringLiteral("notes.txt")), "keep");
    QDir(dir.path()).mkpath(QStringLiteral("ffi"));
    // Matches the old-file name pattern but lies in a subdirectory, which the cleaning must not
    // enter.
    testfs::write(dir.filePath(QStringLiteral("ffi/app_20250101.log")), "core's own");

    logger.initialize(dir.path());
    for (auto type : kAllLogTypes) {
        logger.cleanLogs(type);
    }

    QStringList expected { QStringLiteral("notes.txt") };
    for (auto type : kAllLogTypes) {
        expected << QStringLiteral("%1_20250305.log").arg(logTypeName(type));
    }
    // entryList returns names in sorted order, so the expected list is sorted before the two are
    // compared.
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_TRUE(contents(LogType::app).isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ffi/app_20250101.log"))));
}

TEST_F(AppLoggerTest, ATypeWithoutFileFallsBackToTheAppFileWithItsName)
{
    // A directory where the http file should be: that type gets no file.
    QDir(dir.path()).mkpath(QStringLiteral("http_20250305.log"));
    logger.initialize(dir.path());

    // The record keeps its HTTP tag in the app file, and the suffix "LogType.http" marks it as one
    // that was redirected.
    logger.info(QStringLiteral("request sent"), LogType::http);
    EXPECT_TRUE(contents(LogType::app).endsWith(QStringLiteral("[INFO] [HTTP] request sent - LogType.http\n")));
}
} // namespace
