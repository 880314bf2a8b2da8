#pragma once

#include <QObject>
#include <QPointer>

class QWindow;

// The main window's events, as console lines. A close request only hides the window: the
// program lives on in the tray and ends through its exit paths.
class AppWindowListener : public QObject
{
    Q_OBJECT
public:
    explicit AppWindowListener(QWindow &window, QObject *parent = nullptr);
    ~AppWindowListener() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onClose();
    void onStateChange(Qt::WindowStates before, Qt::WindowStates now);

    QPointer<QWindow> m_window;
};
