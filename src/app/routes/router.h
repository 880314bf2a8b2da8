#pragma once

#include "app/base/qml_singleton.h"
#include <QObject>
#include <QString>
#include <QStringList>

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

class AppLogger;

// One route of the table: its name, what entering it registers (its bindings), the view that
// shows it and the type name of the controller the view is handed. The route host shows the
// pending screen in place of a view whose controller is not registered (a binding registers
// nothing without the services it needs), unless the view stands without one.
struct RouteDefinition {
    QString name;
    std::function<void()> applyBindings;
    QString view = {};
    QString controller = {};
    bool viewStandsWithoutController = false;
};

// The route stack. Screens navigate through it; the QML StackView follows its signals. Every
// entry on the stack has an id of its own, so that the controller registry can end the
// controllers of an entry when it leaves, even when the same route is entered again.
class Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(QStringList stack READ stack NOTIFY stackChanged)

public:
    static Router *create(QQmlEngine *engine, QJSEngine *) { return QmlSingleton<Router>::create(engine); }

    static inline const QString kHome = QStringLiteral("/home");
    static inline const QString kLogin = QStringLiteral("/login");
    static inline const QString kRegister = QStringLiteral("/register");
    static inline const QString kWelcome = QStringLiteral("/welcome");
    static inline const QString kNodes = QStringLiteral("/nodes");
    static inline const QString kLogs = QStringLiteral("/logs");
    static inline const QString kInitialRoute = kWelcome;

    explicit Router(AppLogger &logger, QObject *parent = nullptr);

    void setRoutes(std::vector<RouteDefinition> routes);
    [[nodiscard]] QStringList routeNames() const;
    // The route's view (a QML file's URL), its controller's type name, and whether the view
    // is shown while no such controller is registered; empty and false for an unknown route.
    [[nodiscard]] Q_INVOKABLE QString viewOf(const QString &route) const;
    [[nodiscard]] Q_INVOKABLE QString controllerOf(const QString &route) const;
    [[nodiscard]] Q_INVOKABLE bool viewStandsWithoutController(const QString &route) const;

    // Puts `route` on top. False for a route that is not in the table.
    Q_INVOKABLE bool push(const QString &route);
    // Makes `route` the only entry; the entries below leave the stack.
    Q_INVOKABLE bool replaceAll(const QString &route);
    // Closes the top entry; false when it is the last one.
    Q_INVOKABLE bool back();

    [[nodiscard]] QString currentRoute() const;
    [[nodiscard]] QStringList stack() const;
    // The id of the top entry, 0 while the stack is empty.
    [[nodiscard]] quint64 topEntryId() const;

Q_SIGNALS:
    void pushed(const QString &route);
    void replacedAll(const QString &route);
    void poppedBack();
    // The entry is gone and its controllers may end: after the views were told of a pop, and
    // before they are told of a replacement.
    void entryRemoved(quint64 entryId);
    void stackChanged();

private:
    struct Entry {
        QString route;
        quint64 id = 0;
    };
    [[nodiscard]] const RouteDefinition *definition(const QString &route) const;
    bool enter(const QString &route);

    AppLogger &m_logger;
    std::vector<RouteDefinition> m_routes;
    std::vector<Entry> m_stack;
    quint64 m_nextEntryId = 1;
};
