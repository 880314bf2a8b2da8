/*
 * Serves the connection cards to a view as a flat list and gets from one set of cards to the next
 * by row operations instead of a reset. sync matches cards by id in three passes: drop the rows no
 * longer wanted, settle each position from the top, cut any surplus. Each insertion, removal and
 * move in m_cards happens between its begin and end call, as Qt views need to keep their own
 * indexes right.
 */
#include "connection_list_model.h"

#include <QSet>
#include <QVariantList>
#include <QVariantMap>

int ConnectionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_cards.size());
}

QVariant ConnectionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ConnectionCard &card = m_cards[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ConnectionIdRole:
        return card.id;
    case Qt::DisplayRole:
    case HostRole:
        return card.host;
    case TypeTextRole:
        return card.typeText;
    case TypeColorRole:
        return card.typeColor;
    case ChainTextRole:
        return card.chainText;
    case RuleTextRole:
        return card.ruleText;
    case RowsRole: {
        QVariantList rows;
        for (const ConnectionCard::Row &row : card.rows) {
            rows.append(QVariantMap { { QStringLiteral("label"), row.label }, { QStringLiteral("value"), row.value } });
        }
        return rows;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectionListModel::roleNames() const
{
    return {
        { ConnectionIdRole, "connectionId" },
        { HostRole, "host" },
        { TypeTextRole, "typeText" },
        { TypeColorRole, "typeColor" },
        { ChainTextRole, "chainText" },
        { RuleTextRole, "ruleText" },
        { RowsRole, "rows" },
    };
}

void ConnectionListModel::sync(const std::vector<ConnectionCard> &cards)
{
    // Rows whose connection is gone leave first, so that the ones that stay keep their place.
    QSet<QString> wanted;
    for (const ConnectionCard &card : cards) {
        wanted.insert(card.id);
    }
    // From the bottom up, so that an erased row does not shift the indexes still to visit.
    for (int row = static_cast<int>(m_cards.size()) - 1; row >= 0; --row) {
        if (!wanted.contains(m_cards[static_cast<std::size_t>(row)].id)) {
            beginRemoveRows({}, row, row);
            m_cards.erase(m_cards.begin() + row);
            endRemoveRows();
        }
    }

    // Then each position takes its card: the row already there, a row moved up from further
    // down, or a new row.
    for (std::size_t position = 0; position < cards.size(); ++position) {
        const ConnectionCard &card = cards[position];
        // The search begins at position because the rows above are settled, so cards with
        // duplicate ids each take a row of their own. Going from B, A to C, B, A: C runs off the
        // end and is inserted at 0, then B and A are found in place.
        std::size_t found = position;
        while (found < m_cards.size() && m_cards[found].id != card.id) {
            ++found;
        }
        const int row = static_cast<int>(position);
        if (found == m_cards.size()) {
            beginInsertRows({}, row, row);
            m_cards.insert(m_cards.begin() + static_cast<std::ptrdiff_t>(position), card);
            endInsertRows();
            continue;
        }
        if (found != position) {
            // found is greater than position, so the row moves up and Qt's destination, counted
            // before the move, equals the final row.
            beginMoveRows({}, static_cast<int>(found), static_cast<int>(found), {}, row);
            ConnectionCard moved = std::move(m_cards[found]);
            m_cards.erase(m_cards.begin() + static_cast<std::ptrdiff_t>(found));
            m_cards.insert(m_cards.begin() + static_cast<std::ptrdiff_t>(position), std::move(moved));
            endMoveRows();
        }
        if (!(m_cards[position] == card)) {
            m_cards[position] = card;
            const QModelIndex changed = index(row);
            // No roles are named, which tells views that every role may have changed.
            Q_EMIT dataChanged(changed, changed);
        }
    }

    // Surplus rows remain when an id now occurs less often: rows A, A synced with a single A both
    // pass the first step, and the second one is cut here.
    if (m_cards.size() > cards.size()) {
        beginRemoveRows({}, static_cast<int>(cards.size()), static_cast<int>(m_cards.size()) - 1);
        m_cards.resize(cards.size());
        endRemoveRows();
    }
}
