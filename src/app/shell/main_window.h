#pragma once

#include <QObject>
#include <QRect>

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
void prepareAndShow(QQuickWindow &window);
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
