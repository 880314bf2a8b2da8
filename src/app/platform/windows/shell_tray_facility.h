#pragma once

#include "app/platform/tray_facility.h"

#include <QObject>

#include <memory>

// The tray facility on the Windows shell's own notification-area icon and popup menu. The
// program needs no widget toolkit for it, so on Windows it starts without Qt's Widgets
// library: its load, its relocations and its resident pages.
class ShellTrayFacility final : public QObject, public TrayFacility
{
    Q_OBJECT
public:
    explicit ShellTrayFacility(QObject *parent = nullptr);
    ~ShellTrayFacility() override;

    static ShellTrayFacility &getInstance();

    void setIcon(const QString &iconPath) override;
    void setToolTip(const QString &text) override;
    void setContextMenu(const std::vector<TrayMenuItem> &items) override;
    void popUpContextMenu() override;
    void addListener(TrayFacilityListener *listener) override;
    void removeListener(TrayFacilityListener *listener) override;
    void hide() override;

private:
    class Native;
    friend class Native;

    // The hidden window and the icon, made with the first change.
    Native &native();

    void notifyMouseDown();
    void notifyRightMouseDown();

    std::unique_ptr<Native> m_native;
    TrayListeners m_listeners;
};
