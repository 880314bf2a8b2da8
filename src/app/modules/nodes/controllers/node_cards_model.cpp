#include "node_cards_model.h"
#include <QCoreApplication>

namespace
{
const QString kGrey = QStringLiteral("#9E9E9E");
const QString kBlue = QStringLiteral("#2196F3");
const QString kGreen = QStringLiteral("#4CAF50");
const QString kLightGreen = QStringLiteral("#8BC34A");
const QString kOrange = QStringLiteral("#FF9800");
const QString kRed = QStringLiteral("#F44336");
} // namespace

LatencyLook LatencyLook::of(std::optional<int> latencyMs)
{
    if (!latencyMs) {
        return { QCoreApplication::translate("NodeCardsModel", "未测试"), kGrey, kBlue };
    }
    const int ms = *latencyMs;
    if (ms < 0) {
        return { QCoreApplication::translate("NodeCardsModel", "超时"), kGrey, kGrey };
    }
    const QString &color = ms < 100 ? kGreen : ms < 200 ? kLightGreen : ms < 300 ? kOrange : kRed;
    return { QCoreApplication::translate("NodeCardsModel", "正常"), color, color };
}

void NodeCardsModel::setSelectedId(int id)
{
    if (id == m_selectedId) {
        return;
    }
    // The new id is stored before either repaint, so the old row already reads as unselected when
    // the view asks for it. Going from 7 to -1 repaints just the rows of 7.
    const int previous = std::exchange(m_selectedId, id);
    repaintRowsOf(previous, { SelectedRole });
    repaintRowsOf(id, { SelectedRole });
}

void NodeCardsModel::setLatency(int id, int ms)
{
    const auto stored = m_latencies.constFind(id);
    // A first result of -1 still gets through, because having no entry is not the same as having a
    // failed one.
    if (stored != m_latencies.cend() && *stored == ms) {
        return;
    }
    m_latencies.insert(id, ms);
    repaintRowsOf(id, { StatusTextRole, StatusColorRole, TestIconColorRole });
}

std::optional<int> NodeCardsModel::latency(int id) const
{
    const auto stored = m_latencies.constFind(id);
    return stored == m_latencies.cend() ? std::nullopt : std::optional<int>(*stored);
}

void NodeCardsModel::repaintRowsOf(int id, const QList<int> &roles)
{
    if (id < 0) {
        return;
    }
    for (int row = 0; row < count(); ++row) {
        // The loop goes on after a match, so rows that share an id are all repainted.
        if (idAt(row) == id) {
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed, roles);
        }
    }
}

QVariant NodeCardsModel::data(const QModelIndex &index, int role) const
{
    if (role < SelectedRole) {
        return NodeListModel::data(index, role);
    }
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int id = idAt(index.row());
    if (role == SelectedRole) {
        // A negative id must not match the -1 that stands for no selection.
        return id >= 0 && id == m_selectedId;
    }
    const LatencyLook look = LatencyLook::of(id >= 0 ? latency(id) : std::nullopt);
    switch (role) {
    case StatusTextRole:
        return look.statusText;
    case StatusColorRole:
        return look.statusColor;
    case TestIconColorRole:
        return look.iconColor;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeCardsModel::roleNames() const
{
    QHash<int, QByteArray> names = NodeListModel::roleNames();
    names.insert(SelectedRole, QByteArrayLiteral("selected"));
    names.insert(StatusTextRole, QByteArrayLiteral("statusText"));
    names.insert(StatusColorRole, QByteArrayLiteral("statusColor"));
    names.insert(TestIconColorRole, QByteArrayLiteral("testIconColor"));
    return names;
}
