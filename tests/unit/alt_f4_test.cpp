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
TEST(AltF4NativeFilter, OnlyTheSystemKeyDownOfF4WithAltIsTaken)
{
    constexpr unsigned kKeyDown = 0x0100;
    constexpr unsigned kSysKeyDown = 0x0104;
    constexpr unsigned kSysKeyUp = 0x0105;
    constexpr std::uintptr_t kF4 = 0x73;
    constexpr std::intptr_t kAltDown = std::intptr_t { 1 } << 29;
    struct Case {
        unsigned message;
        std::uintptr_t key;
        std::intptr_t lParam;
        bool taken;
    };
    const Case cases[] = {
        { kSysKeyDown, kF4, kAltDown | 1, true }, { kSysKeyDown, kF4, 1, false }, // F10-style system key without Alt
        { kKeyDown, kF4, 1, false }, // plain F4
        { kSysKeyUp, kF4, kAltDown | 1, false }, { kSysKeyDown, 0x74, kAltDown | 1, false }, // Alt+F5
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AltF4NativeFilter::isAltF4Message(c.message, c.key, c.lParam), c.taken)
            << std::hex << c.message << " " << c.key << " " << c.lParam;
    }
}

// Work areas in logical pixels (what Qt reports at each scale), less a 40-pixel taskbar.
TEST(MainWindowPlacement, FitsTheWorkAreaWithItsTopInside)
{
    struct Case {
        const char *screen;
        QRect workArea;
        QRect expected;
    };
    const Case cases[] = {
        { "1920x1080 at 100 %", QRect(0, 0, 1920, 1040), QRect(710, 60, 500, 920) },
        { "1920x1080 at 125 %", QRect(0, 0, 1536, 832), QRect(518, 0, 500, 832) },
        { "1920x1080 at 150 %", QRect(0, 0, 1280, 680), QRect(390, 0, 500, 680) },
        { "1366x768", QRect(0, 0, 1366, 728), QRect(433, 0, 500, 728) },
        { "exactly the window's height", QRect(0, 0, 1024, 920), QRect(262, 0, 500, 920) },
        { "one pixel short of it", QRect(0, 0, 1024, 919), QRect(262, 0, 500, 919) },
        { "a second monitor left of and above the first", QRect(-1920, -200, 1920, 1040),
            QRect(-1210, -140, 500, 920) },
        { "a portrait screen", QRect(0, 0, 1080, 1880), QRect(290, 480, 500, 920) },
        { "a taskbar on the left", QRect(60, 0, 1306, 768), QRect(463, 0, 500, 768) },
        { "narrower than the window", QRect(0, 0, 480, 640), QRect(0, 0, 480, 640) },
    };
    for (const Case &c : cases) {
        const QRect placed = mainwindow::placementIn(c.workArea);
        EXPECT_EQ(placed, c.expected) << c.screen;
        EXPECT_TRUE(c.workArea.contains(placed)) << c.screen;
        EXPECT_LE(placed.width(), mainwindow::kWidth) << c.screen;
        EXPECT_LE(placed.height(), mainwindow::kHeight) << c.screen;
    }
}
} // namespace
