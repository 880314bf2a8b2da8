#pragma once

#include "app/base/log_entry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// One line of a log file as the viewer keeps it. A record written over several lines (an
// error with its stack) has its level on the first; the others carry it.
struct LogLine {
    QString text;
    std::optional<LogLevel> level;
    // Not the first line of its record.
    bool continuation = false;
};

// Which file the viewer has open and which of its bytes it has read. `begin` is always the
// start of a record and `end` the end of a whole line: a line is read once its line feed is
// written.
struct LogFilePosition {
    QString path;
    // A file was found at `path` and read.
    bool open = false;
    // Its first bytes, and its creation time where the file system keeps one: a file whose
    // first bytes or creation differ is another file under the same name.
    QByteArray head;
    QDateTime birth;
    qint64 begin = 0;
    qint64 end = 0;
    // The level of the last record read, for the further lines of that record written later.
    std::optional<LogLevel> lastLevel;

    [[nodiscard]] bool readFromStart() const { return open && begin == 0; }
};

struct LogFileRead {
    enum class Change {
        // Nothing new.
        unchanged,
        // The file was opened afresh (first look, another path, truncated, replaced, or grown
        // by more than is worth reading through): `lines` are its last lines.
        opened,
        // `lines` were written after the ones read before.
        grew,
        // `lines` come before the ones read before.
        earlier,
        // No file at the path (any more).
        missing,
    };
    Change change = Change::unchanged;
    LogFilePosition position;
    std::vector<LogLine> lines;
};

// Reads log files for the viewer in bounded pieces: the last lines of a file first, then what
// was written since, and, as asked, what came before. Every call opens the file, reads at most
// its own share of it and closes it again, so that the file may be removed, truncated or
// replaced between two calls; each call tells which of these it found. The calls touch nothing
// but the file and their arguments, so they run on any thread.
class LogFileReader
{
public:
    // The first look reads this much of the end of a file: about a screenful of lines many
    // times over, whatever the file's size.
    static constexpr qint64 kTailBytes = 64 * 1024;
    // Each look further back reads this much.
    static constexpr qint64 kEarlierBytes = 1024 * 1024;
    // More written between two looks than this, and the file is opened afresh at its end:
    // the lines in between would be dropped by the viewer's bound anyway.
    static constexpr qint64 kMaxGrowthBytes = 8 * 1024 * 1024;
    static constexpr qsizetype kHeadBytes = 64;
    // A longer line is cut there and marked with "…": the viewer keeps and draws lines, not
    // megabytes of one.
    static constexpr qsizetype kMaxLineLength = 2000;

    // What became of the file at `path` since `position` (an empty position: nothing read yet).
    [[nodiscard]] static LogFileRead poll(const LogFilePosition &position, const QString &path);
    // The lines before `position.begin`, at most kEarlierBytes of them. A file that is no
    // longer the one read is opened afresh.
    [[nodiscard]] static LogFileRead readEarlier(const LogFilePosition &position);

    // One line without its line feed; `carried` is the level of the record it may belong to.
    [[nodiscard]] static LogLine parseLine(QByteArrayView bytes, std::optional<LogLevel> carried);
    // The level of a record's first line, "[yyyy-MM-dd hh:mm:ss.zzz] [LEVEL] [TYPE] message";
    // nothing for any other line.
    [[nodiscard]] static std::optional<LogLevel> headerLevel(const QString &line);
};
