#pragma once

#include "app/platform/tray_facility.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class AppLogger;
class PathManager;
class QWindow;

// The proxy as the tray shows and offers it, from the screen that runs it.
struct TrayProxyState {
    bool running = false;
    // Starting or stopping: the connect entry waits, as the power button does.
    bool busy = false;
    // "Rule", "Global" or "Direct".
    QString mode;
    // As the dashboard shows them ("1.2 KB/s").
    QString uploadSpeed;
    QString downloadSpeed;

    bool operator==(const TrayProxyState &) const = default;
};

// The notification-area icon and its menu: "显示窗口" brings the window back, "退出" raises the
// one exit event (exitRequested) that start-up turns into the shutdown sequence. While a screen
// runs the proxy (setProxyState), the menu also connects or disconnects and switches the mode,
// and the tooltip tells the state and the speeds. A left click shows the window, a right click
// opens the menu.
class TrayManagerWrapper : public QObject, public TrayFacilityListener
{
    Q_OBJECT
public:
    static inline const QString kToolTip = QStringLiteral("Tarvo");
    // The proxy modes the menu offers, as the dashboard names them, with their labels (translated
    // when the menu is built).
    static inline const std::vector<std::pair<QString, QString>> kModes {
        { QStringLiteral("Rule"), QStringLiteral(QT_TRANSLATE_NOOP("TrayManagerWrapper", "规则模式")) },
        { QStringLiteral("Global"), QStringLiteral(QT_TRANSLATE_NOOP("TrayManagerWrapper", "全局模式")) },
        { QStringLiteral("Direct"), QStringLiteral(QT_TRANSLATE_NOOP("TrayManagerWrapper", "直连模式")) },
    };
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

    // The proxy's state from the screen that runs it; none when no screen does (before sign-in),
    // which leaves the tray its own two entries.
    void setProxyState(const std::optional<TrayProxyState> &state);
    // Builds the menu and the tooltip again, in the language now installed.
    void retranslate();
    [[nodiscard]] QString toolTip() const { return m_toolTip; }
    [[nodiscard]] const std::vector<TrayMenuItem> &menu() const { return m_menu; }
    // The tooltip for a state: the name, and while signed in whether the proxy runs, with its
    // speeds while it does.
    static QString toolTipFor(const std::optional<TrayProxyState> &state);

    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(int id) override;

Q_SIGNALS:
    // Raised when the user chooses the tray menu's exit entry.
    void exitRequested();
    // The connect or disconnect entry: what pressing the power button does.
    void powerRequested();
    // A mode entry: "Rule", "Global" or "Direct".
    void modeRequested(const QString &mode);

private:
    void exitApp();
    [[nodiscard]] std::vector<TrayMenuItem> buildMenu();

    TrayFacility &m_facility;
    AppLogger &m_logger;
    PathManager &m_paths;
    QPointer<QWindow> m_window;
    std::vector<TrayMenuItem> m_menu;
    std::optional<TrayProxyState> m_proxy;
    QString m_toolTip = kToolTip;
    int m_nextItemId = 1;
    bool m_initialized = false;
};
