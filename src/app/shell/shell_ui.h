#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AppDialogs;
class AppLanguage;
class AppLogger;
class Clock;
class ControllerRegistry;
class NotificationService;
class RegionFlags;
class QQmlApplicationEngine;
class QQuickWindow;
class Router;
class TrayManagerWrapper;
struct ScreenServices;
struct ShellContext;

// The screens' side of the program: the route stack with its controllers, the shared dialogs,
// the transient notification, and the QML engine with the one window that shows them. The
// program builds it over its services; view tests and the screenshot tool build it alone.
class ShellUi : public QObject
{
    Q_OBJECT
public:
    // `services` null: the shell alone, without the screens that need a back end.
    ShellUi(AppLogger &logger, Clock &clock, const ScreenServices *services = nullptr, QObject *parent = nullptr);
    ~ShellUi() override;

    // Loads the window (not yet shown) with the icon font and the program's icon from
    // `assetDirectory`; nullptr when it cannot be loaded. The stack is still empty: route to
    // the first screen next.
    QQuickWindow *load(const QString &assetDirectory);

    [[nodiscard]] Router &router() { return *m_router; }
    [[nodiscard]] ControllerRegistry &controllers() { return *m_controllers; }
    [[nodiscard]] AppDialogs &dialogs() { return *m_dialogs; }
    [[nodiscard]] NotificationService &notifications() { return *m_notifications; }
    [[nodiscard]] RegionFlags &regionFlags() { return *m_regionFlags; }
    [[nodiscard]] QQmlApplicationEngine &engine() { return *m_engine; }
    // From now on a change of `language` reads every qsTr() binding again, and the tray's menu
    // and tooltip; the screens' services hand theirs over when the shell is built.
    void followLanguage(AppLanguage &language, TrayManagerWrapper *tray = nullptr);
    // What bindings hand their controllers.
    [[nodiscard]] ShellContext &context() { return *m_context; }
    [[nodiscard]] QQuickWindow *window() const;

private:
    AppLogger &m_logger;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ControllerRegistry> m_controllers;
    std::unique_ptr<AppDialogs> m_dialogs;
    std::unique_ptr<NotificationService> m_notifications;
    std::unique_ptr<RegionFlags> m_regionFlags;
    std::unique_ptr<ShellContext> m_context;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
};
