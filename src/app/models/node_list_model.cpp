/*
 * Turns full node records into the few display values that list views read. setNodes passes the
 * records through rowOf and then either patches m_rows in place or replaces it under a model
 * reset. The views learn of this through the model signals and come back through rowCount, data
 * and idAt, which all read m_rows.
 */
#include "node_list_model.h"

QString nodeTypeText(const NodeModel &node)
{
    // An absent type reads "Unknown", while a present but empty one stays empty further down.
    if (!node.type) {
        return QStringLiteral("Unknown");
    }
    const QString &type = *node.type;
    if (type.compare(QLatin1String("v2ray"), Qt::CaseInsensitive) == 0) {
        // An absent vless compares unequal to 1, so it reads as VMess just like 0 does.
        return node.vless == 1 ? QStringLiteral("VLESS") : QStringLiteral("VMess");
    }
    if (type.isEmpty()) {
        return type;
    }
    // Normalises the case whatever was delivered: "TROJAN" and "trojan" both give "Trojan".
    return type.left(1).toUpper() + type.mid(1).toLower();
}

NodeListModel::Row NodeListModel::rowOf(const NodeModel &node)
{
    Row row;
    row.id = node.id.value_or(-1);
    row.name = node.name.value_or(QString());
    row.kindText = nodeTypeText(node);
    row.labels = node.leables.value_or(QString());
    return row;
}

void NodeListModel::setNodes(const std::vector<NodeModel> &nodes)
{
    std::vector<Row> rows;
    rows.reserve(nodes.size());
    for (const auto &node : nodes) {
        rows.push_back(rowOf(node));
    }
    // Rows are matched by position, not by id, so a reordered list of equal length repaints the
    // rows whose content moved. Two empty lists also end here and emit nothing.
    if (rows.size() == m_rows.size()) {
        // The same number of nodes (a refresh, usually): repaint only the rows that changed,
        // so the views keep their scroll position and delegates.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!(rows[i] == m_rows[i])) {
                // Stored before the signal, because a view may call data() while dataChanged is
                // being delivered.
                m_rows[i] = rows[i];
                const QModelIndex changed = index(static_cast<int>(i));
                Q_EMIT dataChanged(changed, changed);
            }
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

int NodeListModel::idAt(int row) const
{
    // With three rows, 2 is the last valid row; 3 and -1 both give -1.
    return row >= 0 && row < count() ? m_rows[static_cast<std::size_t>(row)].id : -1;
}

int NodeListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant NodeListModel::data(const QModelIndex &index, int role) const
{
    // Rejects the root index, child indexes, indexes of another model and rows out of range, so
    // the unchecked subscript below stays inside m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case KindTextRole:
        return row.kindText;
    case LabelsRole:
        return row.labels;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeListModel::roleNames() const
{
    return {
        { IdRole, QByteArrayLiteral("nodeId") },
        { NameRole, QByteArrayLiteral("name") },
        { KindTextRole, QByteArrayLiteral("kindText") },
        { LabelsRole, QByteArrayLiteral("labels") },
    };
}
