#include "log_file_reader.h"

#include <QFile>
#include <QFileInfo>

namespace
{
using Change = LogFileRead::Change;

// What tells one file from another under the same name.
struct Identity {
    qint64 size = 0;
    QByteArray head;
    QDateTime birth;
};

Identity identify(QFile &file)
{
    Identity identity;
    identity.size = file.size();
    identity.head = file.read(qMin<qint64>(identity.size, LogFileReader::kHeadBytes));
    identity.birth = QFileInfo(file.fileName()).birthTime();
    return identity;
}

// The file read before: no shorter than what was read of it, the same first bytes as far as
// both go (a file shorter than kHeadBytes grows its head), and not created since.
bool sameFile(const LogFilePosition &position, const Identity &identity)
{
    if (!position.open || identity.size < position.end) {
        return false;
    }
    const qsizetype common = qMin(position.head.size(), identity.head.size());
    if (position.head.first(common) != identity.head.first(common)) {
        return false;
    }
    return !position.birth.isValid() || !identity.birth.isValid() || position.birth == identity.birth;
}

// "[yyyy-MM-dd hh:mm:ss.zzz] [": the fixed opening of every record the logger writes.
bool opensRecord(const char *at, qsizetype available)
{
    return available >= 27 && at[0] == '[' && at[1] >= '0' && at[1] <= '9' && at[5] == '-' && at[11] == ' '
        && at[14] == ':' && at[20] == '.' && at[24] == ']' && at[25] == ' ' && at[26] == '[';
}

struct Slice {
    qint64 begin = 0;
    qint64 end = 0;
    std::vector<LogLine> lines;
    std::optional<LogLevel> lastLevel;
};

// The whole lines of `bytes`, which were read from `offset` on. Read from inside a file, the
// bytes start inside a line and maybe inside a record: both are left to the look further back,
// so that every record is read with its first line.
Slice wholeLines(const QByteArray &bytes, qint64 offset, bool insideFile, std::optional<LogLevel> carried)
{
    Slice slice;
    slice.lastLevel = carried;
    qsizetype from = 0;
    if (insideFile) {
        const qsizetype feed = bytes.indexOf('\n');
        if (feed < 0) {
            slice.begin = slice.end = offset + bytes.size();
            return slice;
        }
        from = feed + 1;
        for (qsizetype at = from; at < bytes.size();) {
            if (opensRecord(bytes.constData() + at, bytes.size() - at)) {
                from = at;
                break;
            }
            const qsizetype next = bytes.indexOf('\n', at);
            if (next < 0) {
                break;
            }
            at = next + 1;
        }
    }
    slice.begin = offset + from;
    const qsizetype last = bytes.lastIndexOf('\n');
    if (last < from) {
        slice.end = slice.begin;
        return slice;
    }
    slice.end = offset + last + 1;
    for (qsizetype at = from; at <= last;) {
        const qsizetype feed = bytes.indexOf('\n', at);
        LogLine line = LogFileReader::parseLine(QByteArrayView(bytes).sliced(at, feed - at), slice.lastLevel);
        if (!line.continuation) {
            slice.lastLevel = line.level;
        }
        slice.lines.push_back(std::move(line));
        at = feed + 1;
    }
    return slice;
}

LogFileRead openTail(QFile &file, const Identity &identity)
{
    const qint64 start = qMax<qint64>(0, identity.size - LogFileReader::kTailBytes);
    file.seek(start);
    const QByteArray bytes = file.read(identity.size - start);
    Slice slice = wholeLines(bytes, start, start > 0, std::nullopt);

    LogFileRead read;
    read.change = Change::opened;
    read.position.path = file.fileName();
    read.position.open = true;
    read.position.head = identity.head;
    read.position.birth = identity.birth;
    read.position.begin = slice.begin;
    read.position.end = slice.end;
    read.position.lastLevel = slice.lastLevel;
    read.lines = std::move(slice.lines);
    return read;
}

LogFileRead missing(const QString &path, Change change)
{
    LogFileRead read;
    read.change = change;
    read.position.path = path;
    return read;
}
} // namespace

LogFileRead LogFileReader::poll(const LogFilePosition &position, const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        // Said once, when the file goes (or on the first look); then nothing until it is back.
        return missing(path, position.open || position.path != path ? Change::missing : Change::unchanged);
    }
    const Identity identity = identify(file);
    if (position.path != path || !sameFile(position, identity) || identity.size - position.end > kMaxGrowthBytes) {
        return openTail(file, identity);
    }

    LogFileRead read;
    read.position = position;
    if (identity.head.size() > position.head.size()) {
        read.position.head = identity.head;
    }
    if (identity.size == position.end) {
        return read;
    }
    file.seek(position.end);
    const QByteArray bytes = file.read(identity.size - position.end);
    Slice slice = wholeLines(bytes, position.end, false, position.lastLevel);
    if (slice.lines.empty()) {
        // A line still being written: it is read whole at a later look.
        return read;
    }
    read.change = Change::grew;
    read.position.end = slice.end;
    read.position.lastLevel = slice.lastLevel;
    read.lines = std::move(slice.lines);
    return read;
}

LogFileRead LogFileReader::readEarlier(const LogFilePosition &position)
{
    if (!position.open) {
        return missing(position.path, Change::unchanged);
    }
    QFile file(position.path);
    if (!file.open(QIODevice::ReadOnly)) {
        return missing(position.path, Change::missing);
    }
    const Identity identity = identify(file);
    if (!sameFile(position, identity)) {
        return openTail(file, identity);
    }
    LogFileRead read;
    read.position = position;
    if (position.begin == 0) {
        return read;
    }
    const qint64 start = qMax<qint64>(0, position.begin - kEarlierBytes);
    file.seek(start);
    const QByteArray bytes = file.read(position.begin - start);
    Slice slice = wholeLines(bytes, start, start > 0, std::nullopt);
    read.change = Change::earlier;
    // A piece without one whole line (a line longer than the piece) is passed over, so that
    // the looks back always move on.
    read.position.begin = slice.lines.empty() ? start : slice.begin;
    read.lines = std::move(slice.lines);
    return read;
}

LogLine LogFileReader::parseLine(QByteArrayView bytes, std::optional<LogLevel> carried)
{
    qsizetype size = bytes.size();
    if (size > 0 && bytes.at(size - 1) == '\r') {
        --size;
    }
    // Three bytes of UTF-8 make at least one UTF-16 unit: this is enough for kMaxLineLength of
    // them, cut before a continuation byte so that no character is split.
    bool cut = false;
    if (size > kMaxLineLength * 3) {
        size = kMaxLineLength * 3;
        while (size > 0 && (static_cast<unsigned char>(bytes.at(size)) & 0xC0) == 0x80) {
            --size;
        }
        cut = true;
    }
    LogLine line;
    line.text = QString::fromUtf8(bytes.first(size));
    if (line.text.size() > kMaxLineLength) {
        line.text.truncate(kMaxLineLength);
        cut = true;
    }
    if (cut) {
        line.text += QChar(0x2026);
    }
    const std::optional<LogLevel> own = headerLevel(line.text);
    line.continuation = !own.has_value();
    line.level = own ? own : carried;
    return line;
}

std::optional<LogLevel> LogFileReader::headerLevel(const QString &line)
{
    const QByteArray opening = line.left(27).toLatin1();
    if (!opensRecord(opening.constData(), opening.size())) {
        return std::nullopt;
    }
    const qsizetype close = line.indexOf(QLatin1Char(']'), 27);
    if (close < 0 || close - 27 > 16) {
        return std::nullopt;
    }
    return logLevelFromName(line.sliced(27, close - 27).toLower());
}
