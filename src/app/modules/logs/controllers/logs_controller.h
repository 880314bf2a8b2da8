#pragma once

#include "app/base/log_entry.h"
#include "app/routes/route_controller.h"
#include "log_file_reader.h"
#include "log_filter_model.h"
#include "log_line_model.h"
#include "log_reader_thread.h"
#include "log_selection.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <vector>

class AppLogger;
class Clock;
class DirectoryOpener;
class NotificationService;

// Everything the log viewer is built over. The logger names each type's file (it may name
// another one after its files were cleaned) and the directory they are in.
struct LogsServices {
    AppLogger &logger;
    DirectoryOpener &directoryOpener;
    NotificationService &notifications;
    Clock &clock;
};

// The log viewer: the program's own log file of one type, its last lines first, then the
// earlier ones read in the background up to the lines' bound, and every second what was
// written since. The file is looked at afresh at each of those polls, so that one deleted,
// truncated or replaced under the viewer is opened again; all reading runs on the viewer's
// reading thread.
class LogsController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")

    // The types that had a file when the screen opened, as the chooser names them.
    Q_PROPERTY(QStringList typeLabels READ typeLabels NOTIFY typesChanged)
    Q_PROPERTY(int typeIndex READ typeIndex WRITE setTypeIndex NOTIFY typeIndexChanged)
    // The chosen type's file name, "app_20250305.log"; empty without one.
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileNameChanged)
    Q_PROPERTY(FileState fileState READ fileState NOTIFY fileStateChanged)
    // The file holds older lines than the bound lets the viewer keep.
    Q_PROPERTY(bool olderLinesLeftOut READ olderLinesLeftOut NOTIFY olderLinesLeftOutChanged)
    // A read of the file is under way: its first lines, earlier ones or a look for new ones.
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    Q_PROPERTY(LogLineModel *allLines READ allLines CONSTANT)
    Q_PROPERTY(LogFilterModel *shownLines READ shownLines CONSTANT)
    Q_PROPERTY(LogSelection *selection READ selection CONSTANT)

public:
    enum class FileState { Loading, Missing, Ready };
    Q_ENUM(FileState)

    static constexpr std::chrono::milliseconds kPollPeriod { 1000 };

    explicit LogsController(LogsServices services, QObject *parent = nullptr);
    ~LogsController() override;

    void onClose() override;

    [[nodiscard]] QStringList typeLabels() const;
    [[nodiscard]] const std::vector<LogType> &types() const { return m_types; }
    [[nodiscard]] int typeIndex() const { return m_typeIndex; }
    void setTypeIndex(int index);
    [[nodiscard]] QString fileName() const { return m_fileName; }
    [[nodiscard]] FileState fileState() const { return m_fileState; }
    [[nodiscard]] bool olderLinesLeftOut() const { return m_olderLinesLeftOut; }
    [[nodiscard]] bool reading() const { return m_readsUnderWay > 0; }
    [[nodiscard]] LogLineModel *allLines() { return &m_lines; }
    [[nodiscard]] LogFilterModel *shownLines() { return &m_shown; }
    [[nodiscard]] LogSelection *selection() { return &m_selection; }
    [[nodiscard]] const LogFilePosition &position() const { return m_position; }

    [[nodiscard]] static QString typeLabel(LogType type);

    // The selected lines, or every shown line while none is selected, one a line.
    Q_INVOKABLE void copyLines();
    // "打开日志目录": the directory in the desktop's file manager.
    Q_INVOKABLE void openLogDirectory();

Q_SIGNALS:
    void typesChanged();
    void typeIndexChanged();
    void fileNameChanged();
    void fileStateChanged();
    void olderLinesLeftOutChanged();
    void readingChanged();

protected:
    // The types are listed and the first is opened.
    void onFirstFrame() override;

private:
    void startWatching();
    QCoro::Task<> watch(quint64 generation);
    QCoro::Task<bool> readStep(std::function<LogFileRead()> job, quint64 generation);
    QCoro::Task<> doOpenLogDirectory();
    [[nodiscard]] bool current(quint64 generation) const { return !m_closed && m_generation == generation; }
    [[nodiscard]] QString currentPath() const;
    [[nodiscard]] bool wantsEarlier() const;
    void beginRead();
    void endRead();
    void apply(LogFileRead read);
    void setFileState(FileState state);
    void updateFileName();
    void updateOlderLinesLeftOut();

    LogsServices m_services;
    std::vector<LogType> m_types;
    int m_typeIndex = 0;
    QString m_fileName;
    FileState m_fileState = FileState::Loading;
    bool m_olderLinesLeftOut = false;
    // Lines were refused or pushed out since the file was opened.
    bool m_linesDropped = false;
    // Counted rather than flagged: the watch of a file left behind may still be reading.
    int m_readsUnderWay = 0;
    LogFilePosition m_position;
    LogLineModel m_lines;
    LogFilterModel m_shown { m_lines };
    LogSelection m_selection { m_lines, m_shown };
    // Each open of a file has its generation; a watch of an earlier one ends at its next step.
    quint64 m_generation = 0;
    bool m_closed = false;
    // Last: destroyed first, once the read under way has ended.
    LogReaderThread m_reader;
};
