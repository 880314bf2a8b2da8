#pragma once

#include "connection_card.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The cards of the connections screen, newest first. `sync` turns the current list into the
// fewest row changes: a pushed update of one connection changes one row, a new connection
// inserts one at the top, a closed one removes its row; the other rows stay where they are.
class ConnectionListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the connections controller")

public:
    enum Role {
        ConnectionIdRole = Qt::UserRole + 1,
        HostRole,
        TypeTextRole,
        TypeColorRole,
        ChainTextRole,
        RuleTextRole,
        // A list of {label, value} maps.
        RowsRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // `cards` in the order they are shown.
    void sync(const std::vector<ConnectionCard> &cards);
    [[nodiscard]] const std::vector<ConnectionCard> &cards() const { return m_cards; }

private:
    std::vector<ConnectionCard> m_cards;
};
