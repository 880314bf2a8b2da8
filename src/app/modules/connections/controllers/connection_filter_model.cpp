/*
 * Narrows the connection cards to those in which a typed text is found, as a proxy that leaves the
 * source list untouched. Qt asks filterAcceptsRow about source rows when they arrive, change or
 * the filter is invalidated; that reads the card straight from the source's vector and passes it
 * with the current text to matches. countsChanged follows both models, since the total can change
 * while the shown rows stay the same.
 */
#include "connection_filter_model.h"

#include <QCoreApplication>

ConnectionFilterModel::ConnectionFilterModel(ConnectionListModel &source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(&source);
    // Cards change in place as the core reports them: each change is tried against the search.
    setDynamicSortFilter(true);
    // The counts follow the list underneath and what of it is shown.
    for (const QAbstractItemModel *model :
        { static_cast<const QAbstractItemModel *>(this), static_cast<const QAbstractItemModel *>(&source) }) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &ConnectionFilterModel::countsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ConnectionFilterModel::countsChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &ConnectionFilterModel::countsChanged);
    }
    connect(this, &QAbstractItemModel::layoutChanged, this, &ConnectionFilterModel::countsChanged);
}

void ConnectionFilterModel::setFilterText(const QString &text)
{
    if (text == m_filterText) {
        return;
    }
    m_filterText = text;
    // The new text has to be in place first: this runs the rows through filterAcceptsRow again,
    // which reads m_filterText.
    invalidateFilter();
    Q_EMIT filterTextChanged();
    Q_EMIT countsChanged();
}

bool ConnectionFilterModel::matches(const ConnectionCard &card, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) {
        return true;
    }
    const auto holds = [&wanted](const QString &field) { return field.contains(wanted, Qt::CaseInsensitive); };
    if (holds(card.host) || holds(card.ruleText)) {
        return true;
    }
    // The rows are labelled in the language in effect when the card was made.
    const QString destination = QCoreApplication::translate("ConnectionCard", "目标地址");
    const QString process = QCoreApplication::translate("ConnectionCard", "进程");
    for (const ConnectionCard::Row &row : card.rows) {
        if ((row.label == destination || row.label == process) && holds(row.value)) {
            return true;
        }
    }
    return false;
}

bool ConnectionFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto &cards = m_source.cards();
    // The range check comes before the indexing, so a row outside the vector is rejected and never
    // read.
    return sourceRow >= 0 && static_cast<std::size_t>(sourceRow) < cards.size()
        && matches(cards[static_cast<std::size_t>(sourceRow)], m_filterText);
}

QStringList ConnectionFilterModel::shownIds() const
{
    QStringList ids;
    // Rows and data are asked of the proxy itself, so the ids follow the filter and the order on
    // screen.
    for (int row = 0; row < rowCount(); ++row) {
        ids.append(data(index(row, 0), ConnectionListModel::ConnectionIdRole).toString());
    }
    return ids;
}
