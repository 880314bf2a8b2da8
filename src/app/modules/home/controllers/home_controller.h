#pragma once

#include "app/routes/route_controller.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

class ConnectionsController;
class ControllerRegistry;
class DashboardController;
class SettingsController;
Q_MOC_INCLUDE("app/modules/connections/controllers/connections_controller.h")
Q_MOC_INCLUDE("app/modules/dashboard/controllers/dashboard_controller.h")
Q_MOC_INCLUDE("app/modules/settings/controllers/settings_controller.h")

// The home screen: which of its three tabs is shown, and the header's title and refresh.
class HomeController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString title READ getTitle NOTIFY currentIndexChanged)

public:
    explicit HomeController(ControllerRegistry &registry, QObject *parent = nullptr);

    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    Q_INVOKABLE void changePage(int index);
    [[nodiscard]] Q_INVOKABLE QString getTitle() const;
    // Asks the dashboard to refresh its proxy state, when there is a dashboard.
    Q_INVOKABLE void refreshProxy();
    // The tabs' controllers, which the home route registers: each is built when its tab is
    // first shown, and is null when its screen registered none (the shell without its back end).
    Q_INVOKABLE DashboardController *dashboard();
    Q_INVOKABLE ConnectionsController *connections();
    Q_INVOKABLE SettingsController *settings();

Q_SIGNALS:
    void currentIndexChanged();

private:
    ControllerRegistry &m_registry;
    int m_currentIndex = 0;
};
