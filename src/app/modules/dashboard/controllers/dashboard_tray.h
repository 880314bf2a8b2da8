#pragma once

#include <QObject>

class DashboardController;
class TrayManagerWrapper;
struct TrayProxyState;

// The dashboard's proxy in the tray: its state and speeds in the tooltip, its power button and
// mode control in the menu. The speeds follow the traffic monitor's readings, one a second, each
// passed on once both of its figures are in; the tray sets its tooltip only when the text
// changes. The tray returns to its own entries when the dashboard goes (sign-out).
class DashboardTray : public QObject
{
    Q_OBJECT
public:
    DashboardTray(DashboardController &dashboard, TrayManagerWrapper &tray);
    ~DashboardTray() override;

private:
    [[nodiscard]] TrayProxyState state() const;
    void publish();

    DashboardController &m_dashboard;
    TrayManagerWrapper &m_tray;
};
