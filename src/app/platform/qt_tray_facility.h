#pragma once

#include "tray_facility.h"

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray facility on Qt's system tray icon: the platform's notification area on Windows,
// a StatusNotifier or XEmbed tray on Linux desktops.
class QtTrayFacility final : public QObject, public TrayFacility
{
    Q_OBJECT
public:
    explicit QtTrayFacility(QObject *parent = nullptr);
    ~QtTrayFacility() override;

    static QtTrayFacility &getInstance();

    void setIcon(const QString &iconPath) override;
    void setToolTip(const QString &text) override;
    void setContextMenu(const std::vector<TrayMenuItem> &items) override;
    void popUpContextMenu() override;
    void addListener(TrayFacilityListener *listener) override;
    void removeListener(TrayFacilityListener *listener) override;
    void hide() override;

private:
    void ensureIcon();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    TrayListeners m_listeners;
};
