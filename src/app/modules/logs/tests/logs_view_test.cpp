// The log viewer in the real window, offscreen, over a real LogsController and a real logger
// writing real files on the manual clock: the list follows new lines or stays put, lines are
// selected and copied by mouse and keyboard, and every control is named and reached by Tab.

#include "accessibility_tree.h"
#include "app/core/app_logger.h"
#include "app/modules/logs/controllers/logs_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/shell_ui.h"
#include "log_test_files.h"
#include "manual_clock.h"
#include "quick_support.h"
#include "recording_directory_opener.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace logfiles;

namespace
{
class LogsView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logger.initialize(dir.filePath(QStringLiteral("logs")));
        logger.setMinLogLevel(LogLevel::debug);
        ui.controllers().lazyPut<LogsController>([this]() -> LogsController * {
            controller = new LogsController(LogsServices { logger, opener, ui.notifications(), clock });
            return controller;
        });
        window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The viewer pushed over the home screen, its first file read and on screen.
    void open()
    {
        ASSERT_TRUE(ui.router().replaceAll(Router::kHome));
        ASSERT_TRUE(ui.router().push(Router::kLogs));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("logsView")); }));
        ASSERT_TRUE(quick::settled(*window));
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(idle());
        QTest::qWait(50);
    }

    bool idle()
    {
        return quick::waitUntil(
            [this] { return controller->firstFrameSeen() && !controller->reading() && clock.sleeperCount() >= 1; });
    }
    bool poll()
    {
        clock.advance(LogsController::kPollPeriod);
        const bool done = idle();
        // The list lays the new lines out, and follows them, at its next frames.
        QTest::qWait(50);
        return done;
    }

    QQuickItem *item(const char *name) { return quick::find(*window, QString::fromUtf8(name)); }
    QQuickItem *list() { return item("logList"); }
    bool following() { return item("logsView")->property("following").toBool(); }
    qreal contentY() { return list()->property("contentY").toReal(); }
    bool atEnd() { return list()->property("atYEnd").toBool(); }

    // The line's delegate, where the list has built one.
    QQuickItem *lineShowing(const QString &text)
    {
        auto *content = list()->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *child : content->childItems()) {
            if (child->isVisible() && child->property("text").toString() == text) {
                return child;
            }
        }
        return nullptr;
    }
    // Whether the line is built and wholly inside the list's view.
    bool inView(const QString &text)
    {
        QQuickItem *line = lineShowing(text);
        if (!line) {
            return false;
        }
        const QRectF box = line->mapRectToItem(list(), QRectF(0, 0, line->width(), line->height()));
        return box.top() >= -0.5 && box.bottom() <= list()->height() + 0.5;
    }
    void pressLine(const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QQuickItem *line = lineShowing(text);
        ASSERT_NE(line, nullptr) << text.toStdString();
        const QPointF centre = line->mapToScene(QPointF(line->width() / 2, line->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, modifiers, centre.toPoint());
    }
    // The mouse wheel turned over the list by `notches`, away from the user (up) when positive,
    // a notch at a time as a hand turns it.
    void wheel(int notches)
    {
        const QPointF at = list()->mapToScene(QPointF(list()->width() / 2, list()->height() / 2));
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            wheelTime += 40;
            event.setTimestamp(wheelTime);
            QGuiApplication::sendEvent(window, &event);
            QTest::qWait(5);
        }
        ASSERT_TRUE(quick::waitUntil([this] { return !list()->property("moving").toBool(); }, 10000));
    }
    QStringList writeRecords(int count, const QString &prefix)
    {
        QStringList records;
        for (int i = 0; i < count; ++i) {
            // Some long enough to wrap, as request URLs and errors are.
            const QString message = i % 7 == 3 ? QStringLiteral("%1 %2 ").arg(prefix).arg(i)
                    + QStringLiteral("请求 http://127.0.0.1:9/api/v1/a ").repeated(4)
                                               : QStringLiteral("%1 %2").arg(prefix).arg(i);
            records.append(record(i % 10 == 9 ? LogLevel::warning : LogLevel::info, message, written + i));
        }
        written += count;
        EXPECT_TRUE(append(*logger.logFile(LogType::app), linesOf(records)));
        return records;
    }

    QTemporaryDir dir;
    ManualClock clock;
    ManualClock uiClock;
    AppLogger logger { clock };
    RecordingDirectoryOpener opener;
    ShellUi ui { logger, uiClock };
    QQuickWindow *window = nullptr;
    LogsController *controller = nullptr;
    int written = 0;
    ulong wheelTime = 1000;
};

// At its end the list shows each new line as it comes; scrolled up by the user it stays where
// it is while lines arrive, until "回到最新日志" brings it back to the end and following.
TEST_F(LogsView, TheListFollowsNewLinesAtItsEndAndStaysPutWhenScrolledUp)
{
    writeRecords(300, QStringLiteral("早先的行"));
    open();
    ASSERT_TRUE(quick::waitUntil([this] { return atEnd(); }));
    EXPECT_TRUE(following());
    EXPECT_FALSE(quick::shown(item("followNewestButton")));

    QStringList fresh = writeRecords(5, QStringLiteral("新的行"));
    ASSERT_TRUE(poll());
    ASSERT_TRUE(quick::waitUntil([&] { return inView(fresh.last()); })) << "the newest line is in view";
    EXPECT_TRUE(atEnd());

    wheel(5);
    EXPECT_FALSE(following());
    EXPECT_FALSE(atEnd());
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("followNewestButton")); }));
    const qreal readingAt = contentY();
    fresh = writeRecords(40, QStringLiteral("又一批"));
    ASSERT_TRUE(poll());
    ASSERT_EQ(controller->shownLines()->shownCount(), 345);
    EXPECT_DOUBLE_EQ(contentY(), readingAt);
    EXPECT_FALSE(inView(fresh.last()));
    EXPECT_FALSE(following());

    // Scrolled back down by the user, it follows again.
    // The list learns the height of lines it had not built yet as it reaches them: a hand
    // turns the wheel again until the end is there.
    for (int turn = 0; turn < 5 && !atEnd(); ++turn) {
        wheel(-30);
    }
    ASSERT_TRUE(atEnd());
    EXPECT_TRUE(following());
    wheel(3);
    ASSERT_FALSE(following());
    quick::click(*window, item("followNewestButton"));
    ASSERT_TRUE(quick::waitUntil([&] { return inView(fresh.last()); }));
    EXPECT_TRUE(following());
    fresh = writeRecords(3, QStringLiteral("最后"));
    ASSERT_TRUE(poll());
    ASSERT_TRUE(quick::waitUntil([&] { return inView(fresh.last()); }));
}

// At the bound, each new line pushes the oldest out: the lines the user reads keep their place.
TEST_F(LogsView, AtTheBoundTheLinesInViewStayPutAsTheOldestLeave)
{
    writeRecords(LogLineModel::kMaxLines, QStringLiteral("行"));
    open();
    ASSERT_EQ(controller->allLines()->count(), LogLineModel::kMaxLines);
    ASSERT_TRUE(quick::waitUntil([this] { return atEnd(); }));
    wheel(8);
    ASSERT_FALSE(following());
    // A line in the middle of the view, and where it is drawn.
    const QPointF middle = list()->mapToScene(QPointF(list()->width() / 2, list()->height() / 2));
    QQuickItem *reading = nullptr;
    auto *content = list()->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems()) {
        const QRectF box = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
        if (child->isVisible() && box.contains(middle)) {
            reading = child;
        }
    }
    ASSERT_NE(reading, nullptr);
    const QString text = reading->property("text").toString();
    const qreal drawnAt = reading->mapToScene(QPointF(0, 0)).y();

    writeRecords(50, QStringLiteral("新"));
    ASSERT_TRUE(poll());
    EXPECT_EQ(controller->allLines()->count(), LogLineModel::kMaxLines);
    QQuickItem *after = lineShowing(text);
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->mapToScene(QPointF(0, 0)).y(), drawnAt, 0.5);
    EXPECT_FALSE(following());
}

TEST_F(LogsView, LinesAreSelectedByMouseAndKeyboardAndCopied)
{
    const QStringList lines = writeRecords(8, QStringLiteral("行"));
    open();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(quick::waitUntil([&] { return inView(lines.last()); }));
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("copyLogsButton")).name, QStringLiteral("复制显示的日志"));

    pressLine(lines[2]);
    pressLine(lines[4], Qt::ShiftModifier);
    pressLine(lines[6], Qt::ControlModifier);
    EXPECT_EQ(controller->selection()->selectedLines(), (QStringList { lines[2], lines[3], lines[4], lines[6] }));
    EXPECT_EQ(quick::textOf(item("logSelectedCount")), QStringLiteral("已选 4 行"));
    EXPECT_TRUE(lineShowing(lines[3])->property("selected").toBool());
    EXPECT_FALSE(lineShowing(lines[5])->property("selected").toBool());
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("copyLogsButton")).name, QStringLiteral("复制所选的 4 行"));
    quick::click(*window, item("copyLogsButton"));
    EXPECT_EQ(clipboard->text(), (QStringList { lines[2], lines[3], lines[4], lines[6] }).join(QLatin1Char('\n')));

    // A pressed line is the keyboard's: the arrows move from it, Shift extends.
    pressLine(lines[6]);
    EXPECT_TRUE(list()->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(controller->selection()->selectedLines(), QStringList { lines[7] });
    QTest::keyClick(window, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(controller->selection()->selectedLines(), lines.mid(5, 3));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), lines.mid(5, 3).join(QLatin1Char('\n')));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(controller->selection()->selectedLines(), lines.mid(6, 2));
    QTest::keyClick(window, Qt::Key_Home);
    EXPECT_EQ(controller->selection()->selectedLines(), QStringList { lines[0] });
    EXPECT_TRUE(inView(lines[0]));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(controller->selection()->count(), 8);
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(controller->selection()->selectedLines(), QStringList { lines[7] });
    EXPECT_TRUE(following());
}

TEST_F(LogsView, TheLevelAndTheSearchNarrowTheListFromTheKeyboard)
{
    const QStringList lines = writeRecords(20, QStringLiteral("消息"));
    logger.error(QStringLiteral("连接失败 timeout"));
    open();
    EXPECT_EQ(quick::textOf(item("logShownCount")), QStringLiteral("21 / 21"));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // "警告及以上": the two warnings and the error.
    ASSERT_TRUE(a11y::tabTo(*window, item("logLevelBox")));
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    ASSERT_EQ(controller->shownLines()->levelChoice(), 2);
    EXPECT_EQ(quick::textOf(item("logShownCount")), QStringLiteral("3 / 21"));

    ASSERT_TRUE(a11y::tabTo(*window, item("logSearch")));
    a11y::type(*window, QStringLiteral("TIMEOUT"));
    ASSERT_TRUE(quick::waitUntil([this] { return quick::textOf(item("logShownCount")) == QStringLiteral("1 / 21"); }));
    QTest::keyClick(window, Qt::Key_Z);
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("logsEmptyText")); }));
    EXPECT_EQ(quick::textOf(item("logsEmptyText")), QStringLiteral("没有匹配的日志"));
    // Escape clears the search first, then goes back.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(quick::textOf(item("logShownCount")), QStringLiteral("3 / 21"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(quick::waitUntil([this] { return ui.router().currentRoute() == Router::kHome; }));
}

TEST_F(LogsView, AFileDeletedUnderTheViewerIsSaidToBeGoneUntilItIsBack)
{
    writeRecords(3, QStringLiteral("之前"));
    open();
    ASSERT_TRUE(QFile::remove(*logger.logFile(LogType::app)));
    ASSERT_TRUE(poll());
    ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("logsEmptyText")); }));
    EXPECT_EQ(quick::textOf(item("logsEmptyText")), QStringLiteral("日志文件不存在，写入后会显示在这里"));
    EXPECT_FALSE(quick::shown(list()));

    const QStringList again = writeRecords(2, QStringLiteral("之后"));
    ASSERT_TRUE(poll());
    ASSERT_TRUE(quick::waitUntil([&] { return inView(again.last()); }));
    EXPECT_EQ(quick::textOf(item("logShownCount")), QStringLiteral("2 / 2"));
    EXPECT_FALSE(quick::shown(item("logsEmptyText")));
}

// Every control is named and Tab stops on each with the mark; the list is one stop, marked,
// that names what it shows; "打开日志目录" opens the directory the files are in.
TEST_F(LogsView, EveryControlIsNamedAndReachedByTab)
{
    writeRecords(30, QStringLiteral("行"));
    open();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    a11y::expectNames(*window,
        { { "logsBackButton", "返回" }, { "copyLogsButton", "复制显示的日志" },
            { "openLogDirectoryButton", "打开日志目录" }, { "logTypeBox", "日志类型" }, { "logLevelBox", "日志级别" },
            { "logSearch", "搜索日志" }, { "logList", "日志内容" } });
    const a11y::TabWalk walk = a11y::tabAround(*window);
    a11y::expectEveryStopReachedAndMarked(walk);
    EXPECT_TRUE(walk.order.contains(QStringLiteral("搜索日志")));

    ASSERT_TRUE(a11y::tabTo(*window, list()));
    QQuickItem *ring = nullptr;
    for (QQuickItem *sibling : list()->parentItem()->childItems()) {
        if (sibling->objectName() == QStringLiteral("focusRing")) {
            ring = sibling;
        }
    }
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(a11y::nodeOf(*window, QStringLiteral("logList")).description, QStringLiteral("显示 30 行"));

    ASSERT_TRUE(a11y::tabTo(*window, item("openLogDirectoryButton")));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(quick::waitUntil([this] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QStringList { dir.filePath(QStringLiteral("logs")) });
}
} // namespace
