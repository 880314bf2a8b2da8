#include "app/core/app_logger.h"
#include "manual_clock.h"
#include "test_dirs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
class AppLoggerTest : public ::testing::Test
{
protected:
    QString file(LogType type) const { return dir.filePath(QStringLiteral("%1_20250305.log").arg(logTypeName(type))); }
    QString contents(LogType type) const { return QString::fromUtf8(testfs::read(file(type))); }

    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
};

TEST_F(AppLoggerTest, ErrorLinesCarryErrorAndTraceInTheTypesFile)
{
    logger.initialize(dir.path());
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

    ASSERT_EQ(logger.history(LogType::app).size(), 1U);
    EXPECT_EQ(logger.history(LogType::app).front().message, QStringLiteral("shown"));
    EXPECT_FALSE(contents(LogType::app).contains(QStringLiteral("hidden")));
}

TEST_F(AppLoggerTest, TypeFilterDecidesWhetherARecordIsWritten)
{
    logger.initialize(dir.path());
    logger.setLogFilter(LogType::core, false);
    logger.info(QStringLiteral("dropped"), LogType::core);
    EXPECT_TRUE(logger.history(LogType::core).empty());

    logger.setLogFilter(LogType::core, true);
    logger.info(QStringLiteral("kept"), LogType::core);
    EXPECT_TRUE(contents(LogType::core).endsWith(QStringLiteral("[INFO] [CORE] kept\n")));
    EXPECT_FALSE(contents(LogType::core).contains(QStringLiteral("dropped")));
}

TEST(AppLoggerLevels, MinimumLevelEnablesThatLevelAndAbove)
{
    struct Case {
        LogLevel minimum;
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
    logger.info(QStringLiteral("other"), LogType::http);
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
    testfs::write(dir.filePath(QStringLiteral("app_20250305.log")), "earlier run today");
    testfs::write(dir.filePath(QStringLiteral("http_20250101.log")), "old");
    testfs::write(dir.filePath(QStringLiteral("notes.txt")), "keep");
    QDir(dir.path()).mkpath(QStringLiteral("ffi"));
    testfs::write(dir.filePath(QStringLiteral("ffi/app_20250101.log")), "core's own");

    logger.initialize(dir.path());
    for (auto type : kAllLogTypes) {
        logger.cleanLogs(type);
    }

    QStringList expected { QStringLiteral("notes.txt") };
    for (auto type : kAllLogTypes) {
        expected << QStringLiteral("%1_20250305.log").arg(logTypeName(type));
    }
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

    logger.info(QStringLiteral("request sent"), LogType::http);
    EXPECT_TRUE(contents(LogType::app).endsWith(QStringLiteral("[INFO] [HTTP] request sent - LogType.http\n")));
}
} // namespace
