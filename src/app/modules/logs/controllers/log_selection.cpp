/*
 * Turns presses on shown rows into selected flags, which live in the line model and not here. Rows
 * come in as positions among the filtered lines and are mapped to source rows before a flag is
 * written. The one piece of state held here is the anchor, kept as a line's id because rows shift
 * when lines come in or go.
 */
#include "log_selection.h"

#include <QSet>

LogSelection::LogSelection(LogLineModel &lines, LogFilterModel &shown, QObject *parent)
    : QObject(parent)
    , m_lines(lines)
    , m_shown(shown)
{
    connect(&lines, &LogLineModel::selectedCountChanged, this, &LogSelection::countChanged);
    connect(&lines, &QAbstractItemModel::modelReset, this, [this] { m_anchor.reset(); });
    connect(&shown, &LogFilterModel::criteriaChanged, this, &LogSelection::clear);
}

std::optional<int> LogSelection::anchorRow() const
{
    if (!m_anchor) {
        return std::nullopt;
    }
    // No row comes back when the anchor's line has gone or the filter hides it; pick then treats
    // Shift as a plain press.
    const std::optional<int> row = m_lines.rowOf(*m_anchor);
    if (!row) {
        return std::nullopt;
    }
    const QModelIndex shown = m_shown.mapFromSource(m_lines.index(*row));
    return shown.isValid() ? std::optional(shown.row()) : std::nullopt;
}

void LogSelection::pick(int shownRow, Mode mode)
{
    if (shownRow < 0 || shownRow >= m_shown.rowCount()) {
        return;
    }
    const int picked = m_shown.sourceRow(shownRow);
    const std::optional<int> anchor = anchorRow();
    if (mode == Mode::Extend && anchor) {
        // The shown lines between the two, and none of the hidden ones between them.
        QSet<int> rows;
        // With the anchor at shown row 5 and a press on 2, rows 2 to 5 are taken. The anchor
        // stays, so the next Shift press measures from 5 again.
        for (int row = std::min(*anchor, shownRow); row <= std::max(*anchor, shownRow); ++row) {
            rows.insert(m_shown.sourceRow(row));
        }
        m_lines.setSelection([&rows](int row) { return rows.contains(row); });
        return;
    }
    m_anchor = m_lines.entry(picked).id;
    if (mode == Mode::Toggle) {
        // Worked out before setSelection starts, so the new value cannot depend on flags it has
        // already written.
        const bool on = !m_lines.entry(picked).selected;
        m_lines.setSelection([this, picked, on](int row) { return row == picked ? on : m_lines.entry(row).selected; });
        return;
    }
    m_lines.setSelection([picked](int row) { return row == picked; });
}

void LogSelection::selectAll()
{
    QSet<int> rows;
    rows.reserve(m_shown.rowCount());
    for (int row = 0; row < m_shown.rowCount(); ++row) {
        rows.insert(m_shown.sourceRow(row));
    }
    m_lines.setSelection([&rows](int row) { return rows.contains(row); });
}

void LogSelection::clear()
{
    m_anchor.reset();
    if (m_lines.selectedCount() > 0) {
        m_lines.setSelection([](int) { return false; });
    }
}

bool LogSelection::isSelected(int shownRow) const
{
    if (shownRow < 0 || shownRow >= m_shown.rowCount()) {
        return false;
    }
    return m_lines.entry(m_shown.sourceRow(shownRow)).selected;
}

QStringList LogSelection::selectedLines() const
{
    QStringList lines;
    for (int row = 0; row < m_lines.count(); ++row) {
        if (m_lines.entry(row).selected) {
            lines.append(m_lines.entry(row).line.text);
        }
    }
    return lines;
}
