/*
 * Checks which key events make AltF4Filter run its callback and consume the event, by calling the
 * filter directly without a window.
 */
#include "app/shell/main_window.h"

#include <QKeyEvent>
#include <QObject>

#include <gtest/gtest.h>

namespace
{
TEST(AltF4Filter, OnlyAltWithF4EndsTheProgram)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QEvent::Type type;
        int expectedCalls;
    };
    // Alt only has to be among the modifiers, so Alt+Shift+F4 counts too. Releasing F4 does not,
    // or one stroke would run the callback twice.
    const Case cases[] = {
        { Qt::Key_F4, Qt::AltModifier, QEvent::KeyPress, 1 },
        { Qt::Key_F4, Qt::AltModifier | Qt::ShiftModifier, QEvent::KeyPress, 1 },
        { Qt::Key_F4, Qt::NoModifier, QEvent::KeyPress, 0 },
        { Qt::Key_Alt, Qt::AltModifier, QEvent::KeyPress, 0 },
        { Qt::Key_F4, Qt::AltModifier, QEvent::KeyRelease, 0 },
        { Qt::Key_F5, Qt::AltModifier, QEvent::KeyPress, 0 },
    };
    for (const auto &c : cases) {
        int calls = 0;
        AltF4Filter filter([&] { ++calls; });
        QObject target;
        QKeyEvent event(c.type, c.key, c.modifiers);
        const bool consumed = filter.eventFilter(&target, &event);
        EXPECT_EQ(calls, c.expectedCalls) << c.key << " " << c.modifiers.toInt();
        EXPECT_EQ(consumed, c.expectedCalls == 1);
    }
}
} // namespace
