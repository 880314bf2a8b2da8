/*
 * Holds the lines in a deque and keeps the character total, the selected count and the two id
 * counters in step with it. replace, append and prepend first work out what fits both bounds, then
 * change the deque between the model's begin and end calls, and emit countChanged last. append has
 * removeFront drop old lines before it inserts. Views and proxies rely on this pairing, so a new
 * way to change the rows must keep to it.
 */
#include "log_line_model.h"

#include <algorithm>

namespace
{
constexpr auto kMaxRows = static_cast<std::size_t>(LogLineModel::kMaxLines);

// The parts of "[yyyy-MM-dd hh:mm:ss.zzz] [LEVEL] [TYPE] message", for a record's first line.
struct Parts {
    QString time;
    QString level;
    QString message;
};

// Unless the line is a continuation, its text must open as a record, since the columns are fixed:
// time at 12 to 23, level from 27. If the line goes on with "INFO] [CORE] hi" from 27, the level
// closes at 31 and the type at 38, so the message starts at 40.
Parts partsOf(const LogLine &line)
{
    if (line.continuation) {
        return { {}, {}, line.text };
    }
    const QString &text = line.text;
    const qsizetype levelEnd = text.indexOf(QLatin1Char(']'), 27);
    const qsizetype typeEnd = levelEnd < 0 ? -1 : text.indexOf(QLatin1Char(']'), levelEnd + 2);
    Parts parts;
    parts.time = text.sliced(12, 12);
    if (levelEnd > 27) {
        parts.level = text.sliced(27, levelEnd - 27);
    }
    parts.message = typeEnd < 0 ? text.sliced(std::min<qsizetype>(text.size(), 26))
                                : text.sliced(std::min<qsizetype>(text.size(), typeEnd + 2));
    return parts;
}

qsizetype charactersOf(const std::vector<LogLine> &lines, std::size_t from = 0)
{
    qsizetype total = 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
        total += lines[i].text.size();
    }
    return total;
}
// Where the newest lines of a batch that fit the bound on their own begin.
std::size_t firstThatFits(const std::vector<LogLine> &lines)
{
    // Of 25,000 lines the oldest 5,000 go at once; the loop then drops more from the old end while
    // the text is still too long.
    std::size_t skip = lines.size() > kMaxRows ? lines.size() - kMaxRows : 0;
    qsizetype characters = charactersOf(lines, skip);
    while (skip < lines.size() && characters > LogLineModel::kMaxCharacters) {
        characters -= lines[skip++].text.size();
    }
    return skip;
}
} // namespace

int LogLineModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant LogLineModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Entry &at = entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return at.line.text;
    case TimeRole:
        return partsOf(at.line).time;
    case LevelRole:
        return at.line.level ? static_cast<int>(*at.line.level) : -1;
    case LevelNameRole:
        return partsOf(at.line).level;
    case MessageRole:
        return partsOf(at.line).message;
    case ContinuationRole:
        return at.line.continuation;
    case SelectedRole:
        return at.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> LogLineModel::roleNames() const
{
    return {
        { TextRole, "text" },
        { TimeRole, "time" },
        { LevelRole, "level" },
        { LevelNameRole, "levelName" },
        { MessageRole, "message" },
        { ContinuationRole, "continuation" },
        { SelectedRole, "selected" },
    };
}

bool LogLineModel::full() const { return count() >= kMaxLines || m_characters >= kMaxCharacters; }

std::optional<int> LogLineModel::rowOf(qint64 id) const
{
    // Ids rise along the deque but can have gaps: once ids 1 to 500 are pushed out, prepend may
    // put 0 directly before 501. A row therefore has to be searched for, not computed from the
    // first id.
    const auto found = std::lower_bound(
        m_entries.begin(), m_entries.end(), id, [](const Entry &entry, qint64 wanted) { return entry.id < wanted; });
    if (found == m_entries.end() || found->id != id) {
        return std::nullopt;
    }
    return static_cast<int>(found - m_entries.begin());
}

std::size_t LogLineModel::replace(std::vector<LogLine> lines)
{
    const std::size_t skip = firstThatFits(lines);
    beginResetModel();
    m_entries.clear();
    m_characters = 0;
    // Ids count up from 1 at the end and down from 0 at the start. Starting over means that an id
    // kept from before may now name another line.
    m_nextId = 1;
    m_firstId = 0;
    for (std::size_t i = skip; i < lines.size(); ++i) {
        m_characters += lines[i].text.size();
        m_entries.push_back(Entry { std::move(lines[i]), m_nextId++, false });
    }
    endResetModel();
    setSelectedCount(0);
    Q_EMIT countChanged();
    return skip;
}

void LogLineModel::clear() { (void)replace({}); }

std::size_t LogLineModel::append(std::vector<LogLine> lines)
{
    const std::size_t skip = firstThatFits(lines);
    const std::size_t adding = lines.size() - skip;
    if (adding == 0) {
        return skip;
    }
    const qsizetype batchCharacters = charactersOf(lines, skip);

    // The oldest lines leave first, so that the rows on screen keep their place.
    std::size_t leaving = 0;
    qsizetype characters = m_characters + batchCharacters;
    // With 19,990 short lines held and 30 arriving, 20 leave. The batch fits the bounds by itself,
    // so the loop ends at the latest when nothing held is left.
    while (
        leaving < m_entries.size() && (m_entries.size() - leaving + adding > kMaxRows || characters > kMaxCharacters)) {
        characters -= m_entries[leaving++].line.text.size();
    }
    removeFront(leaving);

    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(adding) - 1);
    for (std::size_t i = skip; i < lines.size(); ++i) {
        m_characters += lines[i].text.size();
        m_entries.push_back(Entry { std::move(lines[i]), m_nextId++, false });
    }
    endInsertRows();
    Q_EMIT countChanged();
    return skip + leaving;
}

std::size_t LogLineModel::prepend(std::vector<LogLine> lines)
{
    std::size_t taking = 0;
    qsizetype characters = m_characters;
    // Goes from the newest line back and stops at the first that does not fit, because skipping
    // one would leave a gap in the text.
    while (taking < lines.size() && m_entries.size() + taking < kMaxRows) {
        const qsizetype next = lines[lines.size() - 1 - taking].text.size();
        if (characters + next > kMaxCharacters) {
            break;
        }
        characters += next;
        ++taking;
    }
    if (taking == 0) {
        return 0;
    }
    beginInsertRows({}, 0, static_cast<int>(taking) - 1);
    // Pushing the newest first keeps the file's order: of A, B and C with two taken and m_firstId
    // at 0, C goes in with id 0, then B before it with -1.
    for (std::size_t i = 0; i < taking; ++i) {
        LogLine &line = lines[lines.size() - 1 - i];
        m_characters += line.text.size();
        m_entries.push_front(Entry { std::move(line), m_firstId--, false });
    }
    endInsertRows();
    Q_EMIT countChanged();
    return taking;
}

void LogLineModel::removeFront(std::size_t rows)
{
    if (rows == 0) {
        return;
    }
    beginRemoveRows({}, 0, static_cast<int>(rows) - 1);
    int selected = m_selectedCount;
    for (std::size_t i = 0; i < rows; ++i) {
        m_characters -= m_entries.front().line.text.size();
        selected -= m_entries.front().selected ? 1 : 0;
        m_entries.pop_front();
    }
    endRemoveRows();
    // Told only after endRemoveRows, so that handlers do not find the model halfway through a
    // removal.
    setSelectedCount(selected);
}

void LogLineModel::setSelection(const std::function<bool(int row)> &wanted)
{
    int selected = 0;
    int runStart = -1;
    // Joins neighbouring changes into one signal: if rows 3 to 5 change and 6 does not, row 6
    // closes the run as 3 to 5.
    const auto endRun = [this, &runStart](int row) {
        if (runStart >= 0) {
            Q_EMIT dataChanged(index(runStart), index(row - 1), { SelectedRole });
            runStart = -1;
        }
    };
    // Signals go out between rows, so neither wanted nor a handler may add or remove lines during
    // the loop.
    for (int row = 0; row < count(); ++row) {
        Entry &at = m_entries[static_cast<std::size_t>(row)];
        const bool on = wanted(row);
        selected += on ? 1 : 0;
        if (at.selected == on) {
            endRun(row);
            continue;
        }
        at.selected = on;
        if (runStart < 0) {
            runStart = row;
        }
    }
    // Closes a run that reaches the last row.
    endRun(count());
    setSelectedCount(selected);
}

void LogLineModel::setSelectedCount(int count)
{
    if (m_selectedCount == count) {
        return;
    }
    m_selectedCount = count;
    Q_EMIT selectedCountChanged();
}
