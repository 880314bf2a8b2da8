/*
 * Narrows the lines of a LogLineModel to those that pass both the level choice and the search.
 * Each setter stores its new criterion, has the source rows tried again through filterAcceptsRow,
 * and only then emits its signals, so handlers see the new set of rows.
 */
#include "log_filter_model.h"

const std::vector<LogFilterModel::LevelChoice> &LogFilterModel::choices()
{
    // The position in this table is what levelChoice holds; position 0, the initial choice, has no
    // lowest level and so passes lines without a level too.
    static const std::vector<LevelChoice> table {
        { QStringLiteral(QT_TRANSLATE_NOOP("LogFilterModel", "全部级别")), std::nullopt },
        { QStringLiteral(QT_TRANSLATE_NOOP("LogFilterModel", "信息及以上")), LogLevel::info },
        { QStringLiteral(QT_TRANSLATE_NOOP("LogFilterModel", "警告及以上")), LogLevel::warning },
        { QStringLiteral(QT_TRANSLATE_NOOP("LogFilterModel", "仅错误")), LogLevel::error },
    };
    return table;
}

LogFilterModel::LogFilterModel(LogLineModel &source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(&source);
    // Lines arriving are tried as they come. The filter role is the text, which never changes:
    // a line's selection, told as a change of another role, needs no second look.
    setDynamicSortFilter(true);
    setFilterRole(LogLineModel::TextRole);
    // Both models are watched: a line the filter hides changes only the total, and a new criterion
    // changes only the shown rows.
    for (const QAbstractItemModel *model :
        { static_cast<const QAbstractItemModel *>(this), static_cast<const QAbstractItemModel *>(&source) }) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &LogFilterModel::countsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &LogFilterModel::countsChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &LogFilterModel::countsChanged);
    }
}

QStringList LogFilterModel::levelChoices() const
{
    QStringList labels;
    for (const LevelChoice &choice : choices()) {
        labels.append(choice.label);
    }
    return labels;
}

void LogFilterModel::setLevelChoice(int choice)
{
    if (choice < 0 || choice >= static_cast<int>(choices().size()) || choice == m_levelChoice) {
        return;
    }
    m_levelChoice = choice;
    invalidateFilter();
    Q_EMIT levelChoiceChanged();
    Q_EMIT criteriaChanged();
    Q_EMIT countsChanged();
}

void LogFilterModel::setSearchText(const QString &text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    invalidateFilter();
    Q_EMIT searchTextChanged();
    Q_EMIT criteriaChanged();
    Q_EMIT countsChanged();
}

bool LogFilterModel::matches(const LogLine &line, const std::optional<LogLevel> &lowest, const QString &searchText)
{
    // Relies on LogLevel rising with severity. With warning as the lowest, an info line and a line
    // without a level both fail.
    if (lowest && (!line.level || *line.level < *lowest)) {
        return false;
    }
    // A search of spaces alone counts as none, while searchText still returns it as typed.
    const QString wanted = searchText.trimmed();
    return wanted.isEmpty() || line.text.contains(wanted, Qt::CaseInsensitive);
}

bool LogFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // entry does not check its row, so the range is tested first; setLevelChoice keeps the table
    // index valid.
    return sourceRow >= 0 && sourceRow < m_source.count()
        && matches(
            m_source.entry(sourceRow).line, choices()[static_cast<std::size_t>(m_levelChoice)].lowest, m_searchText);
}

QStringList LogFilterModel::shownLines() const
{
    QStringList lines;
    lines.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        lines.append(m_source.entry(sourceRow(row)).line.text);
    }
    return lines;
}

// A row that is not shown gives -1, which must not reach entry.
int LogFilterModel::sourceRow(int shownRow) const { return mapToSource(index(shownRow, 0)).row(); }
