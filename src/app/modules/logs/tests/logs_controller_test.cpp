// The log viewer's controller without a window, over a real logger writing real files in a
// temporary directory, on the manual clock: what it shows of a file, how it narrows and
// selects the lines, and what becomes of the view when the file changes under it.

#include "app/core/app_logger.h"
#include "app/modules/logs/controllers/logs_controller.h"
#include "app/widgets/notification_service.h"
#include "log_test_files.h"
#include "manual_clock.h"
#include "quick_support.h"
#include "recording_directory_opener.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace logfiles;

namespace
{
class LogsControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logger.initialize(dir.filePath(QStringLiteral("logs")));
        logger.setMinLogLevel(LogLevel::debug);
        QObject::connect(&notifications, &NotificationService::currentChanged, &notifications, [this] {
            const ShownNotification current = notifications.current();
            if (!current.isEmpty()) {
                shownNotifications.append(current.title + QLatin1Char('|') + current.message);
            }
        });
    }

    // Lets every queued notification have its turn; their texts as "title|message".
    QStringList notified()
    {
        for (int i = 0; i < 40 && (!notifications.current().isEmpty() || notifications.waitingCount() > 0); ++i) {
            QCoreApplication::processEvents();
            notificationClock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
        return shownNotifications;
    }

    // The screen's first frame: the types are listed and the first file is read.
    void open()
    {
        controller = std::make_unique<LogsController>(LogsServices { logger, opener, notifications, clock });
        lineTester = std::make_unique<QAbstractItemModelTester>(controller->allLines());
        shownTester = std::make_unique<QAbstractItemModelTester>(controller->shownLines());
        controller->firstFrame();
        ASSERT_TRUE(idle());
    }

    // The watch has read what there was to read and waits for its next look.
    bool idle()
    {
        return quick::waitUntil([this] { return !controller->reading() && clock.sleeperCount() >= 1; }, 10000);
    }
    // One poll period passes and the look it ends in is done.
    bool poll()
    {
        clock.advance(LogsController::kPollPeriod);
        return idle();
    }

    QString file(LogType type = LogType::app) const { return logger.logFile(type).value_or(QString()); }
    QStringList shown() const { return controller->shownLines()->shownLines(); }
    QStringList allLines() const
    {
        QStringList lines;
        for (int row = 0; row < controller->allLines()->count(); ++row) {
            lines.append(controller->allLines()->entry(row).line.text);
        }
        return lines;
    }

    QTemporaryDir dir;
    ManualClock clock;
    ManualClock notificationClock;
    AppLogger logger { clock };
    NotificationService notifications { notificationClock };
    RecordingDirectoryOpener opener;
    QStringList shownNotifications;
    std::unique_ptr<LogsController> controller;
    std::unique_ptr<QAbstractItemModelTester> lineTester;
    std::unique_ptr<QAbstractItemModelTester> shownTester;
};

TEST_F(LogsControllerTest, ListsTheTypesWithAFileAndShowsTheChosenOnesLinesNewestLast)
{
    ASSERT_TRUE(QFile::remove(file(LogType::helper)));
    logger.info(QStringLiteral("应用启动"));
    logger.infoLog(QStringLiteral("使用默认 API 服务器"), LogType::http);
    open();

    QStringList expected;
    for (LogType type : { LogType::app, LogType::http, LogType::mihomo, LogType::subscribe, LogType::core }) {
        expected.append(LogsController::typeLabel(type));
    }
    EXPECT_EQ(controller->typeLabels(), expected);
    EXPECT_EQ(controller->fileName(), QStringLiteral("app_20250305.log"));
    EXPECT_EQ(controller->fileState(), LogsController::FileState::Ready);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().first().endsWith(QStringLiteral("[INFO] [APP] 应用启动")));

    controller->setTypeIndex(1);
    EXPECT_EQ(controller->fileState(), LogsController::FileState::Loading);
    ASSERT_TRUE(idle());
    EXPECT_EQ(controller->fileName(), QStringLiteral("http_20250305.log"));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().first().endsWith(QStringLiteral("[HTTP] 使用默认 API 服务器")));

    // The lines written since appear at the next look, after the others.
    logger.infoLog(QStringLiteral("请求完成"), LogType::http);
    logger.errorLog(QStringLiteral("请求失败"), LogType::http, QStringLiteral("超时"), std::nullopt);
    EXPECT_EQ(shown().size(), 1);
    ASSERT_TRUE(poll());
    ASSERT_EQ(shown().size(), 3);
    EXPECT_TRUE(shown().last().endsWith(QStringLiteral("[ERROR] [HTTP] 请求失败 - 超时")));

    const LogLineModel &lines = *controller->allLines();
    const QModelIndex last = lines.index(2);
    EXPECT_EQ(lines.data(last, LogLineModel::TimeRole).toString(), QStringLiteral("10:20:30.123"));
    EXPECT_EQ(lines.data(last, LogLineModel::LevelNameRole).toString(), QStringLiteral("ERROR"));
    EXPECT_EQ(lines.data(last, LogLineModel::LevelRole).toInt(), static_cast<int>(LogLevel::error));
    EXPECT_EQ(lines.data(last, LogLineModel::MessageRole).toString(), QStringLiteral("请求失败 - 超时"));
}

TEST_F(LogsControllerTest, TheLevelAndTheSearchNarrowTheLinesAloneAndTogether)
{
    logger.debug(QStringLiteral("探测端口"));
    logger.info(QStringLiteral("连接 Timeout 重试"));
    logger.warning(QStringLiteral("订阅即将过期"));
    logger.warning(QStringLiteral("请求 timeout"));
    logger.error(QStringLiteral("内核退出"), QStringLiteral("code 1"), QStringLiteral("    at start\n    at run"));
    open();
    ASSERT_EQ(shown().size(), 7);

    struct Case {
        int level;
        const char *search;
        std::vector<const char *> shows;
    };
    const Case cases[] = {
        { 0, "", { "探测端口", "Timeout 重试", "即将过期", "请求 timeout", "内核退出", "at start", "at run" } },
        { 1, "", { "Timeout 重试", "即将过期", "请求 timeout", "内核退出", "at start", "at run" } },
        // A record's stack goes with its level.
        { 2, "", { "即将过期", "请求 timeout", "内核退出", "at start", "at run" } },
        { 3, "", { "内核退出", "at start", "at run" } },
        { 0, "TIMEOUT", { "Timeout 重试", "请求 timeout" } },
        { 0, "  at run ", { "at run" } },
        { 2, "timeout", { "请求 timeout" } },
        { 3, "timeout", {} },
        { 1, "端口", {} },
    };
    LogFilterModel &filter = *controller->shownLines();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", search \"" << c.search << "\"");
        filter.setLevelChoice(c.level);
        filter.setSearchText(QString::fromUtf8(c.search));
        const QStringList lines = shown();
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.shows.size())) << lines.join(QLatin1Char('\n')).toStdString();
        for (std::size_t i = 0; i < c.shows.size(); ++i) {
            EXPECT_TRUE(lines[static_cast<qsizetype>(i)].contains(QString::fromUtf8(c.shows[i])))
                << lines[static_cast<qsizetype>(i)].toStdString();
        }
        EXPECT_EQ(filter.shownCount(), lines.size());
        EXPECT_EQ(filter.totalCount(), 7);
    }

    // Lines arriving under a filter are tried as they come.
    filter.setLevelChoice(2);
    filter.setSearchText(QString());
    logger.info(QStringLiteral("普通消息"));
    logger.error(QStringLiteral("新的错误"));
    ASSERT_TRUE(poll());
    EXPECT_EQ(filter.totalCount(), 9);
    EXPECT_TRUE(shown().last().endsWith(QStringLiteral("新的错误")));
    EXPECT_FALSE(shown().join(QLatin1Char('\n')).contains(QStringLiteral("普通消息")));
}

TEST_F(LogsControllerTest, AFileDeletedAndCreatedAgainWhileOpenShowsTheNewFile)
{
    logger.info(QStringLiteral("旧的一行"));
    logger.info(QStringLiteral("旧的两行"));
    open();
    ASSERT_EQ(shown().size(), 2);

    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(poll());
    EXPECT_EQ(controller->fileState(), LogsController::FileState::Missing);
    EXPECT_TRUE(shown().isEmpty());
    ASSERT_TRUE(poll());
    EXPECT_EQ(controller->fileState(), LogsController::FileState::Missing);

    const QString fresh = record(LogLevel::warning, QStringLiteral("新文件"), 60);
    ASSERT_TRUE(replace(file(), linesOf({ fresh })));
    ASSERT_TRUE(poll());
    EXPECT_EQ(controller->fileState(), LogsController::FileState::Ready);
    EXPECT_EQ(shown(), QStringList { fresh });

    // Gone and back between two looks, larger than before: the new file alone.
    const QStringList again { record(LogLevel::info, QStringLiteral("再一次 1"), 61),
        record(LogLevel::info, QStringLiteral("再一次 2"), 62),
        record(LogLevel::info, QStringLiteral("再一次 3"), 63) };
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(replace(file(), linesOf(again)));
    ASSERT_TRUE(poll());
    EXPECT_EQ(shown(), again);

    // And it is followed from there.
    ASSERT_TRUE(append(file(), linesOf({ record(LogLevel::info, QStringLiteral("之后"), 64) })));
    ASSERT_TRUE(poll());
    EXPECT_EQ(shown().size(), 4);
}

TEST_F(LogsControllerTest, ATruncatedFileShowsWhatItHoldsFromThenOn)
{
    for (int i = 0; i < 5; ++i) {
        logger.info(QStringLiteral("截断前 %1").arg(i));
    }
    open();
    ASSERT_EQ(shown().size(), 5);
    controller->selection()->pick(0);

    ASSERT_TRUE(replace(file(), {}));
    ASSERT_TRUE(poll());
    EXPECT_EQ(controller->fileState(), LogsController::FileState::Ready);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(controller->selection()->count(), 0);

    // The logger writes on at its own offset past the cut; the viewer shows the file as it is.
    const QString after = record(LogLevel::info, QStringLiteral("截断后"), 90);
    ASSERT_TRUE(replace(file(), linesOf({ after })));
    ASSERT_TRUE(poll());
    EXPECT_EQ(shown(), QStringList { after });
}

// A file of more lines than the bound: the newest 20,000 are kept, the file's first ones left
// out and said to be; new lines push the oldest out.
TEST_F(LogsControllerTest, TheLinesStayWithinTheirBoundNewestKept)
{
    const int written = LogLineModel::kMaxLines + 5000;
    QStringList records;
    for (int i = 0; i < written; ++i) {
        records.append(record(LogLevel::info, QStringLiteral("line %1").arg(i), i));
    }
    ASSERT_TRUE(replace(file(), linesOf(records)));
    open();
    EXPECT_EQ(controller->allLines()->count(), LogLineModel::kMaxLines);
    EXPECT_EQ(allLines(), records.mid(5000));
    EXPECT_TRUE(controller->olderLinesLeftOut());

    LogSelection &selection = *controller->selection();
    selection.pick(0);
    selection.pick(1, LogSelection::Mode::Toggle);
    ASSERT_EQ(selection.count(), 2);
    ASSERT_TRUE(append(file(), linesOf({ record(LogLevel::info, QStringLiteral("newest"), written) })));
    ASSERT_TRUE(poll());
    EXPECT_EQ(controller->allLines()->count(), LogLineModel::kMaxLines);
    EXPECT_TRUE(shown().last().endsWith(QStringLiteral("newest")));
    EXPECT_EQ(shown().first(), records[5001]);
    // The selected line pushed out leaves the selection.
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.selectedLines(), QStringList { records[5001] });
}

TEST(LogLineModelBound, LongLinesAreBoundByTheirCharactersToo)
{
    LogLineModel model;
    QAbstractItemModelTester tester(&model);
    const auto lines = [](int count, QChar fill) {
        std::vector<LogLine> batch(static_cast<std::size_t>(count));
        for (LogLine &line : batch) {
            line.text = QString(1000, fill);
        }
        return batch;
    };
    EXPECT_EQ(model.append(lines(3000, QLatin1Char('a'))), 0U);
    EXPECT_EQ(model.append(lines(2000, QLatin1Char('b'))), 1000U);
    EXPECT_EQ(model.count(), 4000);
    EXPECT_EQ(model.characterCount(), LogLineModel::kMaxCharacters);
    EXPECT_EQ(model.entry(0).line.text.front(), QLatin1Char('a'));
    EXPECT_EQ(model.entry(3999).line.text.front(), QLatin1Char('b'));
    EXPECT_TRUE(model.full());
    // No room at the start for older lines; at the end the oldest make way.
    EXPECT_EQ(model.prepend(lines(10, QLatin1Char('z'))), 0U);
    EXPECT_EQ(model.entry(0).line.text.front(), QLatin1Char('a'));
}

TEST_F(LogsControllerTest, LinesAreSelectedAsInADesktopListAndCopied)
{
    for (const char *message : { "alpha", "beta", "gamma one", "delta", "epsilon one", "zeta" }) {
        logger.info(QString::fromUtf8(message));
    }
    open();
    LogSelection &selection = *controller->selection();
    const QStringList lines = shown();
    ASSERT_EQ(lines.size(), 6);
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Nothing selected: the copy takes every shown line.
    controller->copyLines();
    EXPECT_EQ(clipboard->text(), lines.join(QLatin1Char('\n')));

    selection.pick(1);
    selection.pick(3, LogSelection::Mode::Extend);
    EXPECT_EQ(selection.selectedLines(), lines.mid(1, 3));
    selection.pick(5, LogSelection::Mode::Toggle);
    selection.pick(2, LogSelection::Mode::Toggle);
    EXPECT_EQ(selection.selectedLines(), (QStringList { lines[1], lines[3], lines[5] }));
    // Shift reaches from the last line pressed without it.
    selection.pick(4, LogSelection::Mode::Extend);
    EXPECT_EQ(selection.selectedLines(), (QStringList { lines[2], lines[3], lines[4] }));
    controller->copyLines();
    EXPECT_EQ(clipboard->text(), (QStringList { lines[2], lines[3], lines[4] }).join(QLatin1Char('\n')));

    // A new search is a new set of lines: the selection starts again, over the shown ones.
    controller->shownLines()->setSearchText(QStringLiteral("one"));
    EXPECT_EQ(selection.count(), 0);
    selection.pick(0);
    selection.pick(1, LogSelection::Mode::Extend);
    EXPECT_EQ(selection.selectedLines(), (QStringList { lines[2], lines[4] }));
    selection.selectAll();
    EXPECT_EQ(selection.count(), 2);

    controller->shownLines()->setSearchText(QStringLiteral("nothing like it"));
    controller->copyLines();
    EXPECT_EQ(notified(),
        (QStringList { QStringLiteral("已复制|已复制 6 行日志"), QStringLiteral("已复制|已复制 3 行日志"),
            QStringLiteral("提示|没有可复制的日志") }));
}

TEST_F(LogsControllerTest, OpensTheLogDirectoryAndHandsOverItsPathWhenThatFails)
{
    open();
    controller->openLogDirectory();
    ASSERT_TRUE(quick::waitUntil([this] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QStringList { dir.filePath(QStringLiteral("logs")) });
    EXPECT_EQ(notified(), QStringList { QStringLiteral("成功|已打开日志目录") });

    opener.exitCode = 2;
    controller->openLogDirectory();
    ASSERT_TRUE(quick::waitUntil([this] { return opener.opened.size() == 2; }));
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("logs")));
    EXPECT_EQ(notified().last(), QStringLiteral("打开失败|无法打开日志目录，路径已复制到剪贴板: ") + path);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    // The failure is in the log the viewer shows.
    ASSERT_TRUE(poll());
    EXPECT_TRUE(shown().last().contains(QStringLiteral("打开日志目录失败")));
}

// A closed viewer reads no more, also when it closes with a read under way.
TEST_F(LogsControllerTest, AClosedViewerStopsReading)
{
    open();
    controller->onClose();
    clock.advance(LogsController::kPollPeriod);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.sleeperCount(), 0U) << "the watch ended instead of looking again";

    QStringList records;
    for (int i = 0; i < 30000; ++i) {
        records.append(record(LogLevel::info, QStringLiteral("line %1").arg(i), i));
    }
    ASSERT_TRUE(replace(file(), linesOf(records)));
    open();
    // The watch of the first file sleeps; the one of the second reads when the viewer goes.
    controller->setTypeIndex(1);
    controller.reset();
    QTest::qWait(100);
    EXPECT_EQ(clock.sleeperCount(), 1U);
    clock.advance(LogsController::kPollPeriod);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.sleeperCount(), 0U);
}
} // namespace
