#include "qt_tray_facility.h"

#include "app/base/single_instance.h"
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

QtTrayFacility::QtTrayFacility(QObject *parent)
    : QObject(parent)
{
}

QtTrayFacility::~QtTrayFacility() = default;

QtTrayFacility &QtTrayFacility::getInstance() { return SingleInstance<QtTrayFacility>::get(); }

void QtTrayFacility::ensureIcon()
{
    if (m_icon) {
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        throw std::runtime_error("系统托盘不可用");
    }
    m_icon = std::make_unique<QSystemTrayIcon>();
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            m_listeners.tell([](TrayFacilityListener &listener) { listener.onTrayIconMouseDown(); });
        } else if (reason == QSystemTrayIcon::Context) {
            m_listeners.tell([](TrayFacilityListener &listener) { listener.onTrayIconRightMouseDown(); });
        }
    });
}

void QtTrayFacility::setIcon(const QString &iconPath)
{
    ensureIcon();
    const QIcon icon(iconPath);
    // A QIcon made from a path can be non-null although nothing could be loaded, so the sizes are
    // checked too. Throwing before setIcon leaves the previous icon in place.
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        throw std::runtime_error(QStringLiteral("无法加载托盘图标: %1").arg(iconPath).toStdString());
    }
    m_icon->setIcon(icon);
    m_icon->show();
}

void QtTrayFacility::setToolTip(const QString &text)
{
    ensureIcon();
    m_icon->setToolTip(text);
}

void QtTrayFacility::setContextMenu(const std::vector<TrayMenuItem> &items)
{
    ensureIcon();
    auto menu = std::make_unique<QMenu>();
    for (const auto &item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            m_listeners.tell([id](TrayFacilityListener &listener) { listener.onTrayMenuItemClick(id); });
        });
    }
    m_menu = std::move(menu);
}

void QtTrayFacility::popUpContextMenu()
{
    if (m_menu) {
        m_menu->popup(QCursor::pos());
    }
}

void QtTrayFacility::addListener(TrayFacilityListener *listener) { m_listeners.add(listener); }

void QtTrayFacility::removeListener(TrayFacilityListener *listener) { m_listeners.remove(listener); }

void QtTrayFacility::hide()
{
    if (m_icon) {
        m_icon->hide();
    }
}
