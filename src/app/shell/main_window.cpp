/*
 * Places and shows the main window, and catches Alt+F4 on two levels. The window is loaded hidden,
 * then sized and centred on the screen under the mouse cursor before it becomes visible. Both
 * filters run the callback they were given and swallow the key: one sees Qt key events, the other
 * the raw Windows messages that precede them.
 */
#include "main_window.h"

#include "app/base/console.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QQuickWindow *mainwindow::load(QQmlApplicationEngine &engine)
{
    engine.load(QUrl(QStringLiteral("qrc:/Kelmar/Main.qml")));
    const auto roots = engine.rootObjects();
    // An empty list means the view failed to load; a root that is not a window gives nullptr as
    // well.
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QRect mainwindow::placementIn(const QRect &workArea)
{
    // In a 1920 x 1040 area at (0, 0) the window keeps 500 x 920 and opens at x = (1920 - 500) / 2
    // = 710, y = (1040 - 920) / 2 = 60. In one 720 high it shrinks to 720 and y is 0. The size
    // never exceeds the area, so neither offset is negative.
    const QSize size(std::min(kWidth, workArea.width()), std::min(kHeight, workArea.height()));
    const QPoint topLeft(workArea.left() + (workArea.width() - size.width()) / 2,
        workArea.top() + (workArea.height() - size.height()) / 2);
    return QRect(topLeft, size);
}

void mainwindow::prepareAndShow(QQuickWindow &window, bool show)
{
    window.setMaximumSize(QSize(kWidth, kHeight));
    // Null when the cursor lies on no screen; without a primary screen either, only the size is
    // set.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect placement = placementIn(screen->availableGeometry());
        window.setScreen(screen);
        window.resize(placement.size());
        window.setPosition(placement.topLeft());
    } else {
        window.resize(kWidth, kHeight);
    }
    window.setTitle(QString::fromUtf8(kTitle));
    // The app draws its own title bar and buttons; a fixed-size frameless window cannot be maximised.
    window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    // One line once the first frame is on screen, so that start-up can be timed from outside.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [] { consoleLine(QStringLiteral("首帧已显示")); },
        Qt::SingleShotConnection);
    if (show) {
        window.show();
        window.requestActivate();
    }
}

AltF4Filter::AltF4Filter(std::function<void()> onAltF4, QObject *parent)
    : QObject(parent)
    , m_onAltF4(std::move(onAltF4))
{
}

bool AltF4Filter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the Alt flag is tested, so Alt+Shift+F4 counts too.
        if (key->key() == Qt::Key_F4 && key->modifiers().testFlag(Qt::AltModifier)) {
            m_onAltF4();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

AltF4NativeFilter::AltF4NativeFilter(std::function<void()> onAltF4)
    : m_onAltF4(std::move(onAltF4))
{
}

bool AltF4NativeFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    // The cast below is valid only for this event type, whose message pointer is a MSG.
    if (eventType != "windows_generic_MSG") {
        return false;
    }
    const auto *msg = static_cast<const MSG *>(message);
    if (!isAltF4Message(msg->message, msg->wParam, msg->lParam)) {
        return false;
    }
    m_onAltF4();
    if (result) {
        *result = 0;
    }
    return true;
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    Q_UNUSED(result)
    return false;
#endif
}
