#pragma once

#include "connection_list_model.h"

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The connection cards a search shows: those whose host, destination, process or rule holds
// the typed text, in any case. The list underneath keeps updating; a connection that arrives
// and matches appears, one whose card changes is tried again.
class ConnectionFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the connections controller")

    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY countsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)

public:
    explicit ConnectionFilterModel(ConnectionListModel &source, QObject *parent = nullptr);

    [[nodiscard]] QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);
    [[nodiscard]] int shownCount() const { return rowCount(); }
    [[nodiscard]] int totalCount() const { return m_source.rowCount(); }
    // Whether a search narrows the list at all.
    [[nodiscard]] bool filtering() const { return !m_filterText.trimmed().isEmpty(); }
    // The ids of the shown cards, in their order.
    [[nodiscard]] QStringList shownIds() const;

    [[nodiscard]] static bool matches(const ConnectionCard &card, const QString &text);

Q_SIGNALS:
    void filterTextChanged();
    void countsChanged();

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ConnectionListModel &m_source;
    QString m_filterText;
};
