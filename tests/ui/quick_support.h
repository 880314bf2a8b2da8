#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

// Finding and pressing items of a loaded window by objectName, as a user would press them.
namespace quick
{
inline QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = find(child, name)) {
            return found;
        }
    }
    return nullptr;
}

inline QQuickItem *find(QQuickWindow &window, const QString &name) { return find(window.contentItem(), name); }

// Visible on screen: the item and every ancestor visible.
inline bool shown(QQuickItem *item) { return item && item->isVisible() && item->opacity() > 0; }

inline bool waitUntil(const std::function<bool()> &done, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(10);
    }
    return done();
}

inline void click(QQuickWindow &window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Screen changes animate; the stack takes no presses until the new screen has settled.
inline bool settled(QQuickWindow &window)
{
    QQuickItem *stack = find(window, QStringLiteral("routeHost"));
    return waitUntil([stack] { return stack && !stack->property("busy").toBool(); });
}

// Types `text` into a CustomTextField the way a user does: a click into it, then the keys.
// False when there is no such field.
inline bool typeInto(QQuickWindow &window, QQuickItem *field, const QString &text)
{
    auto *input = field ? field->property("input").value<QQuickItem *>() : nullptr;
    if (!input) {
        return false;
    }
    click(window, input);
    for (const QChar c : text) {
        QTest::keyClick(&window, c.toLatin1());
    }
    return true;
}

inline QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }
} // namespace quick
