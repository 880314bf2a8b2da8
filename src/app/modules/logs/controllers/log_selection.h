#pragma once

#include "log_filter_model.h"
#include "log_line_model.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The selected lines among the shown ones, as a desktop list selects: a press selects one
// line, Ctrl adds or removes one, Shift selects the shown lines from the anchor (the line last
// pressed without Shift) to the pressed one. A new level or search clears it, as does a file
// opened afresh; a selected line pushed out by newer ones leaves it.
class LogSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the logs controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Capitalised for QML, which reads only such enum values.
    enum class Mode { Replace, Toggle, Extend };
    Q_ENUM(Mode)

    LogSelection(LogLineModel &lines, LogFilterModel &shown, QObject *parent = nullptr);

    [[nodiscard]] int count() const { return m_lines.selectedCount(); }
    // By row of the shown lines.
    Q_INVOKABLE void pick(int shownRow, LogSelection::Mode mode = Mode::Replace);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clear();
    [[nodiscard]] Q_INVOKABLE bool isSelected(int shownRow) const;
    // The selected lines' text, oldest first.
    [[nodiscard]] QStringList selectedLines() const;

Q_SIGNALS:
    void countChanged();

private:
    [[nodiscard]] std::optional<int> anchorRow() const;

    LogLineModel &m_lines;
    LogFilterModel &m_shown;
    std::optional<qint64> m_anchor;
};
