#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <functional>

class QQuickWindow;
class QQmlApplicationEngine;

// Prepares the one main window: fixed size, centred where the user is looking, no system
// title bar, shown and focused.
namespace mainwindow
{
inline constexpr int kWidth = 500;
inline constexpr int kHeight = 920;
inline constexpr const char *kTitle = "Quenlow";

// Where the window opens in a screen's work area: 500 x 920 where that fits, else as tall as the
// area (the pages scroll) and as wide as it where it is narrower; centred, and never with its
// top (the only place to drag it, with the window's buttons) above or left of the area.
[[nodiscard]] QRect placementIn(const QRect &workArea);

// Loads the root view; returns its window (not yet shown) or nullptr.
QQuickWindow *load(QQmlApplicationEngine &engine);
// Size, place, title and frame; then, unless `show` is false (a start into the tray), shows it.
void prepareAndShow(QQuickWindow &window, bool show = true);
} // namespace mainwindow

// Alt+F4 anywhere in the program ends it through the shutdown sequence. F4 or Alt alone,
// and every other key, pass through untouched.
class AltF4Filter : public QObject
{
    Q_OBJECT
public:
    explicit AltF4Filter(std::function<void()> onAltF4, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onAltF4;
};

// Alt+F4 as Windows sends it. Qt passes plain Alt+F4 on to Windows, which turns it into a close
// request (the window then goes to the tray) before any key event reaches the program: the
// message is caught here and ends the program like the key does elsewhere.
class AltF4NativeFilter final : public QAbstractNativeEventFilter
{
public:
    explicit AltF4NativeFilter(std::function<void()> onAltF4);

    // WM_SYSKEYDOWN for VK_F4 with the Alt key down (bit 29 of lParam, the context code).
    [[nodiscard]] static constexpr bool isAltF4Message(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        constexpr unsigned kSysKeyDown = 0x0104;
        constexpr std::uintptr_t kF4 = 0x73;
        constexpr std::intptr_t kAltDown = std::intptr_t { 1 } << 29;
        return message == kSysKeyDown && wParam == kF4 && (lParam & kAltDown) != 0;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    std::function<void()> m_onAltF4;
};
