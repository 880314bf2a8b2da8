#include "app_window_listener.h"

#include "app/base/console.h"

#include <QEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>

AppWindowListener::AppWindowListener(QWindow &window, std::function<bool()> trayShown, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_trayShown(std::move(trayShown))
{
    window.installEventFilter(this);
}

AppWindowListener::~AppWindowListener()
{
    // The QPointer is null when the window was destroyed first; there is no filter left to remove
    // then.
    if (m_window) {
        m_window->removeEventFilter(this);
    }
}

bool AppWindowListener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Close:
        // Ignoring the event refuses the close, and returning true keeps it from the window's own
        // handler, so onClose alone decides what happens.
        event->ignore();
        onClose();
        return true;
    case QEvent::FocusIn:
        consoleLine(QStringLiteral("窗口获得焦点"));
        break;
    case QEvent::FocusOut:
        consoleLine(QStringLiteral("窗口失去焦点"));
        break;
    case QEvent::Resize:
        consoleLine(QStringLiteral("窗口大小改变"));
        break;
    case QEvent::Move:
        consoleLine(QStringLiteral("窗口移动"));
        break;
    case QEvent::WindowStateChange:
        // The event carries just the old states; the new ones are read from the window.
        onStateChange(static_cast<QWindowStateChangeEvent *>(event)->oldState(), m_window->windowStates());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppWindowListener::onClose()
{
    // An empty function counts as a tray being there. It is asked at each close because the icon
    // can come and go.
    if (m_trayShown && !m_trayShown()) {
        consoleLine(QStringLiteral("托盘不可用，最小化窗口..."));
        m_window->showMinimized();
        return;
    }
    consoleLine(QStringLiteral("窗口关闭，隐藏窗口到托盘..."));
    m_window->hide();
    // The window is checked after hide(); if it is still visible, minimising is the fallback.
    if (!m_window->isVisible()) {
        return;
    }
    consoleLine(QStringLiteral("隐藏窗口到托盘失败: %1").arg(QStringLiteral("窗口仍然可见")));
    m_window->showMinimized();
    if (!m_window->windowStates().testFlag(Qt::WindowMinimized)) {
        consoleLine(QStringLiteral("最小化窗口失败: %1").arg(QStringLiteral("窗口未最小化")));
    }
}

void AppWindowListener::onStateChange(Qt::WindowStates before, Qt::WindowStates now)
{
    // Comparing both sets reports a flag when it changes, not while it stays set.
    const auto entered = [&](Qt::WindowState state) { return now.testFlag(state) && !before.testFlag(state); };
    const auto left = [&](Qt::WindowState state) { return before.testFlag(state) && !now.testFlag(state); };
    if (entered(Qt::WindowFullScreen)) {
        consoleLine(QStringLiteral("窗口进入全屏"));
    } else if (left(Qt::WindowFullScreen)) {
        consoleLine(QStringLiteral("窗口离开全屏"));
    }
    // Separate from the full-screen check, so one event can print two lines: from maximised to
    // full screen alone gives 窗口进入全屏 and then 窗口恢复. Entering comes before leaving, so minimised to
    // maximised prints 窗口最大化 and not 窗口恢复.
    if (entered(Qt::WindowMaximized)) {
        consoleLine(QStringLiteral("窗口最大化"));
    } else if (entered(Qt::WindowMinimized)) {
        consoleLine(QStringLiteral("窗口最小化"));
    } else if (left(Qt::WindowMinimized) || left(Qt::WindowMaximized)) {
        consoleLine(QStringLiteral("窗口恢复"));
    }
}
