#include "dashboard_tray.h"

#include "app/core/tray_manager_wrapper.h"
#include "dashboard_controller.h"

DashboardTray::DashboardTray(DashboardController &dashboard, TrayManagerWrapper &tray)
    : QObject(&dashboard)
    , m_dashboard(dashboard)
    , m_tray(tray)
{
    for (auto signal : { &DashboardController::isRunningChanged, &DashboardController::isStartingChanged,
             &DashboardController::isStoppingChanged, &DashboardController::proxyModeChanged }) {
        connect(&dashboard, signal, this, &DashboardTray::publish);
    }
    // Once per reading, when both of its speeds are in: not once for each figure.
    connect(dashboard.speedHistory(), &SpeedHistory::changed, this, &DashboardTray::publish);
    connect(&tray, &TrayManagerWrapper::powerRequested, &dashboard, &DashboardController::togglePower);
    connect(&tray, &TrayManagerWrapper::modeRequested, &dashboard, &DashboardController::setProxyMode);
    publish();
}

DashboardTray::~DashboardTray() { m_tray.setProxyState(std::nullopt); }

TrayProxyState DashboardTray::state() const
{
    TrayProxyState state;
    state.running = m_dashboard.isRunning();
    state.busy = m_dashboard.isStarting() || m_dashboard.isStopping();
    state.mode = m_dashboard.proxyMode();
    state.uploadSpeed = m_dashboard.uploadSpeed();
    state.downloadSpeed = m_dashboard.downloadSpeed();
    return state;
}

void DashboardTray::publish() { m_tray.setProxyState(state()); }
