#pragma once

#include "app/platform/tray_facility.h"

#include <QObject>
#include <QPointer>

#include <vector>

class AppLogger;
class PathManager;
class QWindow;

// The notification-area icon and its two-entry menu: "显示窗口" brings the window back, "退出"
// raises the one exit event (exitRequested) that start-up turns into the shutdown sequence.
// A left click shows the window, a right click opens the menu.
class TrayManagerWrapper : public QObject, public TrayFacilityListener
{
    Q_OBJECT
public:
    static inline const QString kToolTip = QStringLiteral("Tarvo");
    static inline const QString kIconAsset = QStringLiteral("assets/icon/logo.ico");

    TrayManagerWrapper(TrayFacility &facility, AppLogger &logger, PathManager &paths, QObject *parent = nullptr);
    static TrayManagerWrapper &getInstance();

    // Sets the tray up; true at once when it is already. False when the platform has no tray:
    // the program goes on without one and a later call tries again.
    bool initialize();
    void dispose();
    [[nodiscard]] bool isInitialized() const { return m_initialized; }

    // The window that "显示窗口" and a left click bring back.
    void setWindow(QWindow *window);

    // Restores, shows and focuses the window: the tray's "显示窗口", a left click on the
    // icon, and a second launch over the same data directory.
    void showWindow();

    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(int id) override;

Q_SIGNALS:
    // Raised when the user chooses the tray menu's exit entry.
    void exitRequested();

private:
    void exitApp();
    [[nodiscard]] std::vector<TrayMenuItem> buildMenu();

    TrayFacility &m_facility;
    AppLogger &m_logger;
    PathManager &m_paths;
    QPointer<QWindow> m_window;
    std::vector<TrayMenuItem> m_menu;
    int m_nextItemId = 1;
    bool m_initialized = false;
};
