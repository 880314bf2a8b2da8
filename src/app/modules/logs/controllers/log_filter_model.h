#pragma once

#include "log_line_model.h"

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The lines the viewer shows: those at or above the chosen level that hold the searched text,
// in any case. A record's further lines go with its level. The lines underneath keep arriving;
// each is tried as it comes.
class LogFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the logs controller")

    // An index into levelChoices.
    Q_PROPERTY(int levelChoice READ levelChoice WRITE setLevelChoice NOTIFY levelChoiceChanged)
    Q_PROPERTY(QStringList levelChoices READ levelChoices CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY countsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)

public:
    // The choices, each with the lowest level it shows; the first shows every line.
    struct LevelChoice {
        QString label;
        std::optional<LogLevel> lowest;
    };
    [[nodiscard]] static const std::vector<LevelChoice> &choices();

    explicit LogFilterModel(LogLineModel &source, QObject *parent = nullptr);

    [[nodiscard]] int levelChoice() const { return m_levelChoice; }
    void setLevelChoice(int choice);
    [[nodiscard]] QStringList levelChoices() const;
    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] int shownCount() const { return rowCount(); }
    [[nodiscard]] int totalCount() const { return m_source.count(); }
    // The shown lines' text, in their order.
    [[nodiscard]] QStringList shownLines() const;
    [[nodiscard]] int sourceRow(int shownRow) const;

    [[nodiscard]] static bool matches(
        const LogLine &line, const std::optional<LogLevel> &lowest, const QString &searchText);

Q_SIGNALS:
    void levelChoiceChanged();
    void searchTextChanged();
    void countsChanged();
    // The level or the search changed: which lines are shown is another set.
    void criteriaChanged();

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    LogLineModel &m_source;
    int m_levelChoice = 0;
    QString m_searchText;
};
