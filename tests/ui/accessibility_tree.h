#pragma once

#include "quick_support.h"

#include <QAccessible>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// What a screen reader and a keyboard user meet in a loaded window: the accessibility tree as
// the platform bridge would read it, and the stops of the Tab key.
namespace a11y
{
struct Node {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QQuickItem *item = nullptr;
    bool shown = false;
    bool enabled = true;
    bool readOnly = false;
    bool passwordEdit = false;

    // What a screen reader says for it. Qt Quick withholds the name of a password field (a
    // screen reader then says "password"); such a field says what it is in its description.
    [[nodiscard]] QString spoken() const { return passwordEdit && name.isEmpty() ? description : name; }

    [[nodiscard]] QString label() const
    {
        const QString object = item ? item->objectName() : QString();
        return QStringLiteral("%1 \"%2\" (%3)")
            .arg(QString::number(role, 16), spoken(), object.isEmpty() ? QStringLiteral("no objectName") : object);
    }
};

// The roles of the things a user acts on.
inline bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

inline void collect(QAccessibleInterface *node, QList<Node> &into, int depth)
{
    if (!node || !node->isValid() || depth > 256) {
        return;
    }
    const QAccessible::State state = node->state();
    into.append({ node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description),
        qobject_cast<QQuickItem *>(node->object()), !state.invisible, !state.disabled,
        static_cast<bool>(state.readOnly), static_cast<bool>(state.passwordEdit) });
    // A combo box is one control: the field that shows its choice is a part of it, named by it.
    if (node->role() == QAccessible::ComboBox) {
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        collect(node->child(i), into, depth + 1);
    }
}

// The whole tree under the window. Without an assistive tool the platform never switches
// accessibility on, and Qt Quick's controls take their roles only when it is: switching it on
// here tells every control built so far, so each walk sees the window as it stands.
inline QList<Node> tree(QQuickWindow &window)
{
    QAccessible::setActive(true);
    QCoreApplication::processEvents();
    QList<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(&window), nodes, 0);
    return nodes;
}

inline bool within(const QQuickItem *item, const QQuickItem *scope)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at == scope) {
            return true;
        }
    }
    return false;
}

// The controls on screen under `scope` (the whole window without one).
inline QList<Node> controls(QQuickWindow &window, const QQuickItem *scope = nullptr)
{
    QList<Node> found;
    for (const Node &node : tree(window)) {
        if (interactive(node.role) && node.shown && (!scope || within(node.item, scope))) {
            found.append(node);
        }
    }
    return found;
}

// The controls on screen that a screen reader could only call by their role.
inline QStringList unnamed(QQuickWindow &window, const QQuickItem *scope = nullptr)
{
    QStringList missing;
    for (const Node &node : controls(window, scope)) {
        if (node.spoken().trimmed().isEmpty()) {
            missing.append(node.label());
        }
    }
    return missing;
}

// The node of the item named `objectName`, or an empty node.
inline Node nodeOf(QQuickWindow &window, const QString &objectName)
{
    for (const Node &node : tree(window)) {
        if (node.item && node.item->objectName() == objectName) {
            return node;
        }
    }
    return {};
}

// The item that lays out a popup and holds its content, header and footer; the scope of
// its controls and of its Tab cycle.
inline QQuickItem *popupOf(QQuickItem *inside)
{
    for (QQuickItem *at = inside; at; at = at->parentItem()) {
        if (QByteArray(at->metaObject()->className()).contains("PopupItem")) {
            return at;
        }
    }
    return nullptr;
}

inline bool holdsFocus(QQuickWindow &window, const QQuickItem *target)
{
    return target && within(window.activeFocusItem(), target);
}

// Presses Tab until `target` (or something inside it) has the keyboard focus, as a user
// would; false when `limit` presses never get there.
inline bool tabTo(QQuickWindow &window, const QQuickItem *target, int limit = 60)
{
    for (int i = 0; i < limit && !holdsFocus(window, target); ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    return holdsFocus(window, target);
}

// Types `text` (ASCII) where the keyboard focus is. QTest types whole strings into widgets only.
inline void type(QQuickWindow &window, const QString &text)
{
    for (const QChar c : text) {
        QTest::keyClick(&window, c.toLatin1());
    }
}

// Whether the keyboard focus mark shows on `item`: the focus ring the screens draw, or, for a
// text field, its own highlighted border.
inline bool marked(const Node &node)
{
    if (node.role == QAccessible::EditableText) {
        return true;
    }
    QQuickItem *ring = quick::find(node.item, QStringLiteral("focusRing"));
    return ring && ring->isVisible();
}

// A list for a failure message, one entry a line.
inline std::string listed(const QStringList &entries) { return entries.join(QLatin1Char('\n')).toStdString(); }

struct TabWalk {
    QStringList unreached; // controls on screen that no Tab press reached
    QStringList unmarked; // controls reached without a visible focus mark
    QStringList order; // the names in the order Tab reached them
};

// Presses Tab round the whole cycle (until the focus comes back to where the cycle began) and
// tells which enabled, editable controls on screen under `scope` it never stopped on, and
// which showed no focus mark when it did.
inline TabWalk tabAround(QQuickWindow &window, const QQuickItem *scope = nullptr, int limit = 120)
{
    const QList<Node> wanted = controls(window, scope);
    TabWalk walk;
    QSet<const QQuickItem *> reached;
    QQuickItem *first = nullptr;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QQuickItem *now = window.activeFocusItem();
        if (!now || now == first) {
            break;
        }
        if (!first) {
            first = now;
        }
        reached.insert(now);
        // The innermost control holding the focus: a card's button rather than the card.
        const Node *at = nullptr;
        for (const Node &node : wanted) {
            if (within(now, node.item) && (!at || within(node.item, at->item))) {
                at = &node;
            }
        }
        if (at) {
            walk.order.append(at->spoken());
            if (!marked(*at)) {
                walk.unmarked.append(at->label());
            }
        }
    }
    // A list is one Tab stop, as on the desktop: the arrow keys move among its items, which are
    // reached when the list that holds them is.
    const auto isList = [](const QQuickItem *item) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(const_cast<QQuickItem *>(item));
        return node && node->role() == QAccessible::List;
    };
    for (const Node &node : wanted) {
        if (!node.enabled || node.readOnly) {
            continue;
        }
        const bool hit = std::any_of(reached.begin(), reached.end(), [&](const QQuickItem *item) {
            return within(item, node.item)
                || (node.role == QAccessible::ListItem && within(node.item, item) && isList(item));
        });
        if (!hit) {
            walk.unreached.append(node.label());
        }
    }
    return walk;
}

// Each Tab stop reached and marked: what every screen's keyboard check asks of its walk.
inline void expectEveryStopReachedAndMarked(const TabWalk &walk)
{
    EXPECT_EQ(listed(walk.unreached), "");
    EXPECT_EQ(listed(walk.unmarked), "");
}

// An item, by its objectName, and the accessible name a screen reader should read for it.
struct ExpectedName {
    const char *item;
    const char *name;
};

inline void expectNames(QQuickWindow &window, std::initializer_list<ExpectedName> table)
{
    for (const ExpectedName &e : table) {
        EXPECT_EQ(nodeOf(window, QString::fromLatin1(e.item)).name, QString::fromUtf8(e.name)) << e.item;
    }
}
} // namespace a11y
