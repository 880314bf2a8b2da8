#include "main_window.h"

#include "app/core/console.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

QQuickWindow *mainwindow::load(QQmlApplicationEngine &engine)
{
    engine.load(QUrl(QStringLiteral("qrc:/Kelmar/Main.qml")));
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QRect mainwindow::placementIn(const QRect &workArea)
{
    const QSize size(std::min(kWidth, workArea.width()), std::min(kHeight, workArea.height()));
    const QPoint topLeft(workArea.left() + (workArea.width() - size.width()) / 2,
        workArea.top() + (workArea.height() - size.height()) / 2);
    return QRect(topLeft, size);
}

void mainwindow::prepareAndShow(QQuickWindow &window)
{
    window.setMaximumSize(QSize(kWidth, kHeight));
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
    window.show();
    window.requestActivate();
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
        if (key->key() == Qt::Key_F4 && key->modifiers().testFlag(Qt::AltModifier)) {
            m_onAltF4();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
