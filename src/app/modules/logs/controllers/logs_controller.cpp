/*
 * Keeps the viewer's lines in step with a log file through one long-running watch coroutine per
 * opened file. startWatching raises the generation, resets the state and starts a watch, which
 * repeats a poll, the reads further back and a sleep. Each resumed step checks that its controller
 * and generation still stand before it touches members, and apply then moves the position and the
 * lines on together. Copying and opening the directory run beside this and leave the watch alone.
 */
#include "logs_controller.h"

#include "app/base/clock.h"
#include "app/core/app_logger.h"
#include "app/utils/directory_opener.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include <QCoreApplication>
#include <stdexcept>

namespace
{
// The reads, as jobs for the reading thread: each holds copies of what it reads from.
std::function<LogFileRead()> pollJob(LogFilePosition from, QString path)
{
    return [from = std::move(from), path = std::move(path)] { return LogFileReader::poll(from, path); };
}

std::function<LogFileRead()> earlierJob(LogFilePosition from)
{
    return [from = std::move(from)] { return LogFileReader::readEarlier(from); };
}

void putOnClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}
} // namespace

LogsController::LogsController(LogsServices services, QObject *parent)
    : RouteController(services.notifications, parent)
    , m_services(services)
{
}

LogsController::~LogsController()
{
    // A virtual call in a destructor reaches this class's own onClose. It is skipped when the
    // close came earlier.
    if (!m_closed) {
        onClose();
    }
}

void LogsController::onClose()
{
    // Either change makes current() false for the watches already started, so a read still under
    // way is dropped when it comes back.
    m_closed = true;
    ++m_generation;
}

QString LogsController::typeLabel(LogType type)
{
    // The label reaches translate as a variable, so the literals below are marked with
    // QT_TRANSLATE_NOOP for the translation tools to find. Both values go into one arg call, so a
    // percent sign in the first is not taken for a place marker.
    const auto described = [type](const char *what) {
        return QCoreApplication::translate("LogsController", "%1（%2）")
            .arg(QCoreApplication::translate("LogsController", what), logTypeName(type));
    };
    switch (type) {
    case LogType::app:
        return described(QT_TRANSLATE_NOOP("LogsController", "应用"));
    case LogType::http:
        return described(QT_TRANSLATE_NOOP("LogsController", "网络请求"));
    case LogType::mihomo:
        return described(QT_TRANSLATE_NOOP("LogsController", "代理内核"));
    case LogType::subscribe:
        return described(QT_TRANSLATE_NOOP("LogsController", "订阅"));
    case LogType::helper:
        return described(QT_TRANSLATE_NOOP("LogsController", "辅助服务"));
    case LogType::core:
        return described(QT_TRANSLATE_NOOP("LogsController", "内核通信"));
    }
    return logTypeName(type);
}

QStringList LogsController::typeLabels() const
{
    QStringList labels;
    // Same order as m_types, so an index in the chooser is an index into that list.
    for (LogType type : m_types) {
        labels.append(typeLabel(type));
    }
    return labels;
}

void LogsController::onFirstFrame()
{
    if (m_closed) {
        return;
    }
    // The types the logger has a file for now; the files of the others were never made or
    // were cleaned away, and there is nothing of theirs to show.
    m_types.clear();
    for (LogType type : kAllLogTypes) {
        const std::optional<QString> file = m_services.logger.logFile(type);
        if (file && QFileInfo::exists(*file)) {
            m_types.push_back(type);
        }
    }
    Q_EMIT typesChanged();
    // Signalled even if the index was 0 before, because the list behind it is new. The labels are
    // announced first, so the index arrives when its label is there. With an empty list, index 0
    // has no path and the watch reports Missing.
    m_typeIndex = 0;
    Q_EMIT typeIndexChanged();
    startWatching();
}

void LogsController::setTypeIndex(int index)
{
    // Choosing the type already open does not read its file again. An empty list refuses every
    // index.
    if (index == m_typeIndex || index < 0 || index >= static_cast<int>(m_types.size())) {
        return;
    }
    m_typeIndex = index;
    Q_EMIT typeIndexChanged();
    startWatching();
}

QString LogsController::currentPath() const
{
    if (m_typeIndex < 0 || m_typeIndex >= static_cast<int>(m_types.size())) {
        return {};
    }
    return m_services.logger.logFile(m_types[static_cast<std::size_t>(m_typeIndex)]).value_or(QString());
}

void LogsController::startWatching()
{
    // Raised before the reset, so that a watch left behind cannot write its result into the new
    // file's state. The empty position makes the next poll open the file from scratch.
    const quint64 generation = ++m_generation;
    m_position = {};
    m_linesDropped = false;
    m_lines.clear();
    updateFileName();
    updateOlderLinesLeftOut();
    setFileState(FileState::Loading);
    if (m_closed) {
        return;
    }
    detach(watch(generation), QStringLiteral("读取日志失败"));
}

// One open file: its last lines, the earlier ones while there is room, then a look every
// second. A step that finds the viewer closed or on another file ends the watch. Each step's
// task is made before it is awaited: g++ 12 frees a temporary of an awaited expression (here
// the job) twice.
QCoro::Task<> LogsController::watch(quint64 generation)
{
    QPointer self(this);
    for (;;) {
        const QString path = currentPath();
        if (path.isEmpty()) {
            // The watch goes on without a path, so a file the logger names later is picked up at a
            // following poll.
            setFileState(FileState::Missing);
        } else {
            QCoro::Task<bool> looking = readStep(pollJob(m_position, path), generation);
            // readStep also returns false when the controller is gone, so no member is used after
            // it.
            const bool going = co_await looking;
            if (!going) {
                co_return;
            }
        }
        // Runs until the start of the file is reached, the lines are full or the file is no longer
        // open. Each step's apply updates the position and the lines that this condition reads.
        // New lines are not polled for meanwhile.
        while (wantsEarlier()) {
            QCoro::Task<bool> looking = readStep(earlierJob(m_position), generation);
            const bool going = co_await looking;
            if (!going) {
                co_return;
            }
        }
        co_await m_services.clock.sleep(kPollPeriod);
        // Closing, destruction or a change of type can happen during the sleep. The pointer is
        // tested first because current() reads members.
        if (!self || !current(generation)) {
            co_return;
        }
    }
}

// One read on the reading thread, applied to the lines; false when the viewer closed or moved
// to another file meanwhile.
QCoro::Task<bool> LogsController::readStep(std::function<LogFileRead()> job, quint64 generation)
{
    QPointer self(this);
    QCoro::Task<LogFileRead> reading = m_reader.run(std::move(job));
    beginRead();
    LogFileRead read = co_await reading;
    if (!self) {
        co_return false;
    }
    // Counted off before the generation is checked: a read for an abandoned file must still lower
    // the count, or reading would stay true.
    endRead();
    if (!current(generation)) {
        co_return false;
    }
    apply(std::move(read));
    co_return true;
}

void LogsController::beginRead()
{
    // Signals are sent when the count leaves 0 and when it returns there. Two overlapping reads
    // take it through 1, 2, 1, 0 and send two signals, not four.
    if (m_readsUnderWay++ == 0) {
        Q_EMIT readingChanged();
    }
}

void LogsController::endRead()
{
    if (--m_readsUnderWay == 0) {
        Q_EMIT readingChanged();
    }
}

bool LogsController::wantsEarlier() const { return m_position.open && m_position.begin > 0 && !m_lines.full(); }

void LogsController::apply(LogFileRead read)
{
    // Taken over for every kind of change, as the next poll starts from it.
    m_position = std::move(read.position);
    switch (read.change) {
    case LogFileRead::Change::unchanged:
        break;
    case LogFileRead::Change::missing:
        m_linesDropped = false;
        m_lines.clear();
        setFileState(FileState::Missing);
        break;
    case LogFileRead::Change::opened:
        // Assigned and not combined with the old value: a file opened afresh starts its own
        // account of dropped lines.
        m_linesDropped = m_lines.replace(std::move(read.lines)) > 0;
        setFileState(FileState::Ready);
        break;
    case LogFileRead::Change::grew:
        // The call stands left of the || on purpose. With m_linesDropped first, a true flag would
        // skip the append and lose the new lines.
        m_linesDropped = m_lines.append(std::move(read.lines)) > 0 || m_linesDropped;
        break;
    case LogFileRead::Change::earlier: {
        // Taken before the lines are moved away. prepend is compared with it as the number
        // accepted: 300 out of 500 offered means that older lines were dropped.
        const std::size_t offered = read.lines.size();
        m_linesDropped = m_lines.prepend(std::move(read.lines)) < offered || m_linesDropped;
        break;
    }
    }
    updateOlderLinesLeftOut();
}

void LogsController::setFileState(FileState state)
{
    if (m_fileState == state) {
        return;
    }
    m_fileState = state;
    Q_EMIT fileStateChanged();
}

void LogsController::updateFileName()
{
    const QString path = currentPath();
    setText(m_fileName, path.isEmpty() ? QString() : QFileInfo(path).fileName(), &LogsController::fileNameChanged);
}

void LogsController::updateOlderLinesLeftOut()
{
    // An unread start of the file counts once the lines are full, since no further look back will
    // be made. While there is room those lines are still to come, and the flag stays false.
    const bool leftOut = m_linesDropped || (m_position.open && m_position.begin > 0 && m_lines.full());
    setFlag(m_olderLinesLeftOut, leftOut, &LogsController::olderLinesLeftOutChanged);
}

// ---- copy and the directory ------------------------------------------------------------------

void LogsController::copyLines()
{
    const QStringList lines = m_selection.count() > 0 ? m_selection.selectedLines() : m_shown.shownLines();
    // Reached when the filter shows nothing and no line is selected; the clipboard keeps what it
    // had.
    if (lines.isEmpty()) {
        notify(QCoreApplication::translate("LogsController", "提示"),
            QCoreApplication::translate("LogsController", "没有可复制的日志"));
        return;
    }
    putOnClipboard(lines.join(QLatin1Char('\n')));
    notify(QCoreApplication::translate("LogsController", "已复制"),
        QCoreApplication::translate("LogsController", "已复制 %1 行日志").arg(lines.size()));
}

void LogsController::openLogDirectory() { detach(doOpenLogDirectory(), QStringLiteral("打开日志目录失败")); }

QCoro::Task<> LogsController::doOpenLogDirectory()
{
    QPointer self(this);
    // Held as references to the services because the controller may be gone after the await, when
    // m_services can no longer be read.
    AppLogger &logger = m_services.logger;
    DirectoryOpener &opener = m_services.directoryOpener;
    const std::optional<QString> directory = logger.logDirectory();
    if (!directory) {
        notify(QCoreApplication::translate("LogsController", "错误"),
            QCoreApplication::translate("LogsController", "日志目录尚未创建"));
        co_return;
    }
    const QString path = QDir::toNativeSeparators(*directory);
    bool opened = false;
    QString failure;
    try {
        const int code = co_await opener.open(*directory);
        // The opener judges its own exit code; a code it rejects and an exception both end as text
        // in failure.
        opened = opener.succeeded(code);
        if (!opened) {
            failure = QStringLiteral("命令执行失败，退出码: %1").arg(code);
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Logged before the check below, so a failure is recorded even when the viewer has closed.
    // Notifications need the controller and come after it.
    if (!opened) {
        logger.error(QStringLiteral("打开日志目录失败: %1").arg(path), failure);
    }
    if (!self || m_closed) {
        co_return;
    }
    if (opened) {
        notify(QCoreApplication::translate("LogsController", "成功"),
            QCoreApplication::translate("LogsController", "已打开日志目录"));
        co_return;
    }
    // The folder can still be found by hand.
    putOnClipboard(path);
    notify(QCoreApplication::translate("LogsController", "打开失败"),
        QCoreApplication::translate("LogsController", "无法打开日志目录，路径已复制到剪贴板: %1").arg(path));
}
