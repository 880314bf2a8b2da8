#pragma once

#include "node_model.h"

#include <QAbstractListModel>

#include <vector>

// "Shadowsocks", "VMess", "VLESS", "Trojan", ...: how a node's kind reads on the screens.
[[nodiscard]] QString nodeTypeText(const NodeModel &node);

// The node list as the screens see it: what a card shows and nothing else. Passwords, UUIDs
// and keys stay in the NodeModel records on the C++ side; QML gets only these roles.
class NodeListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // int, -1 without an id
        NameRole, // text, "" without a name
        KindTextRole, // nodeTypeText
        LabelsRole, // the node's label text ("leables"), "" without one
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    void setNodes(const std::vector<NodeModel> &nodes);
    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    // The node id of a row, -1 without one or outside the list.
    [[nodiscard]] int idAt(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        int id = -1;
        QString name;
        QString kindText;
        QString labels;
        bool operator==(const Row &) const = default;
    };
    [[nodiscard]] static Row rowOf(const NodeModel &node);

    std::vector<Row> m_rows;
};
