/*
 * Keeps which tab is shown and derives the title from that index alone, so currentIndexChanged
 * announces both. The tab controllers are not stored here: the getters and refreshProxy ask the
 * registry afresh, and it must outlive this object because only a reference is kept.
 */
#include "home_controller.h"

#include "app/modules/connections/controllers/connections_controller.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/modules/settings/controllers/settings_controller.h"
#include "app/routes/controller_registry.h"
#include <QCoreApplication>

namespace
{
// Looked up by name: the dashboard lives in its own module and knows the home screen, not
// the other way round.
const QString kDashboardController = QStringLiteral("DashboardController");
} // namespace

HomeController::HomeController(ControllerRegistry &registry, QObject *parent)
    : RouteController(parent)
    , m_registry(registry)
{
}

void HomeController::changePage(int index)
{
    if (m_currentIndex == index) {
        return;
    }
    // Stored before the signal, since handlers read the new index and title back from it.
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
}

QString HomeController::getTitle() const
{
    switch (m_currentIndex) {
    case 0:
        return QCoreApplication::translate("HomeController", "首页");
    case 1:
        return QCoreApplication::translate("HomeController", "日志");
    case 2:
        return QCoreApplication::translate("HomeController", "设置");
    default:
        // changePage takes an index of any value, so 3 or -1 ends here with a fixed, untranslated
        // title.
        return QStringLiteral("Tarvo");
    }
}

void HomeController::refreshProxy()
{
    if (!m_registry.isRegistered(kDashboardController)) {
        return;
    }
    if (QObject *dashboard = m_registry.find(kDashboardController)) {
        // Called by name through the meta-object, so renaming refreshProxy over there fails only
        // at run time.
        QMetaObject::invokeMethod(dashboard, "refreshProxy");
    }
}

DashboardController *HomeController::dashboard() { return m_registry.find<DashboardController>(); }

ConnectionsController *HomeController::connections() { return m_registry.find<ConnectionsController>(); }

SettingsController *HomeController::settings() { return m_registry.find<SettingsController>(); }
