#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWindow;

// The main window's events, as console lines. A close request only hides the window: the
// program lives on in the tray and ends through its exit paths. Without a tray icon (a
// desktop with no notification area, an icon that failed to load) a hidden window could not
// be brought back, so the window is minimised instead.
class AppWindowListener : public QObject
{
    Q_OBJECT
public:
    // `trayShown` tells at each close whether the tray icon is there to bring the window back.
    explicit AppWindowListener(
        QWindow &window, std::function<bool()> trayShown = [] { return true; }, QObject *parent = nullptr);
    ~AppWindowListener() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onClose();
    void onStateChange(Qt::WindowStates before, Qt::WindowStates now);

    QPointer<QWindow> m_window;
    std::function<bool()> m_trayShown;
};
