#pragma once

#include "log_file_reader.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <optional>

// The lines of the open log file, oldest first, within a bound: at most kMaxLines lines and
// kMaxCharacters characters in all (some 8 MB of text, whatever the file's size). Lines
// written later join at the end and push the oldest out; lines read further back join at the
// start while there is room. Each line keeps an id for as long as it is held, and whether it
// is selected.
class LogLineModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the logs controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(int lineLimit READ lineLimit CONSTANT)

public:
    static constexpr int kMaxLines = 20000;
    static constexpr qsizetype kMaxCharacters = 4'000'000;

    enum Role {
        // The line as the file has it.
        TextRole = Qt::UserRole + 1,
        // "hh:mm:ss.zzz" of a record's first line; empty for its further lines.
        TimeRole,
        // The LogLevel as a number, -1 for a line without one.
        LevelRole,
        // "INFO", "WARNING", ... as written; empty for a record's further lines.
        LevelNameRole,
        // What follows the time, level and type; a further line whole.
        MessageRole,
        ContinuationRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    struct Entry {
        LogLine line;
        qint64 id = 0;
        bool selected = false;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_entries.size()); }
    [[nodiscard]] int selectedCount() const { return m_selectedCount; }
    [[nodiscard]] static int lineLimit() { return kMaxLines; }
    [[nodiscard]] qsizetype characterCount() const { return m_characters; }
    // No room for older lines.
    [[nodiscard]] bool full() const;
    [[nodiscard]] const Entry &entry(int row) const { return m_entries[static_cast<std::size_t>(row)]; }
    [[nodiscard]] std::optional<int> rowOf(qint64 id) const;

    // Like append, over no lines.
    std::size_t replace(std::vector<LogLine> lines);
    // How many lines the bound left out: held ones pushed out, or the oldest of the batch.
    std::size_t append(std::vector<LogLine> lines);
    // The newest of `lines` that find room; how many did.
    std::size_t prepend(std::vector<LogLine> lines);
    void clear();

    // Each row selected as `wanted` says; the rows that change are told in runs.
    void setSelection(const std::function<bool(int row)> &wanted);

Q_SIGNALS:
    void countChanged();
    void selectedCountChanged();

private:
    void removeFront(std::size_t rows);
    void setSelectedCount(int count);

    std::deque<Entry> m_entries;
    qsizetype m_characters = 0;
    int m_selectedCount = 0;
    qint64 m_nextId = 1;
    qint64 m_firstId = 0;
};
