#pragma once

#include "app/models/node_list_model.h"

#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <optional>

// How a stored latency reads on a node card: the status word and the colours of the word and
// of the test control's icon.
struct LatencyLook {
    QString statusText;
    QString statusColor;
    QString iconColor;

    [[nodiscard]] static LatencyLook of(std::optional<int> latencyMs);
};

// The nodes screen's cards: the node list's rows plus which one is selected and each node's
// last latency. A selection or a latency result repaints the rows it concerns, not the list.
class NodeCardsModel : public NodeListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the nodes controller")

public:
    enum CardRole {
        SelectedRole = LabelsRole + 1, // bool
        StatusTextRole, // "未测试", "超时", "正常"
        StatusColorRole, // "#RRGGBB"
        TestIconColorRole, // "#RRGGBB"
    };
    Q_ENUM(CardRole)

    using NodeListModel::NodeListModel;

    // -1: none.
    void setSelectedId(int id);
    [[nodiscard]] int selectedId() const { return m_selectedId; }
    // -1 records a failed or timed-out test.
    void setLatency(int id, int ms);
    [[nodiscard]] std::optional<int> latency(int id) const;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    void repaintRowsOf(int id, const QList<int> &roles);

    int m_selectedId = -1;
    QHash<int, int> m_latencies;
};
