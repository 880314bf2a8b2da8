#pragma once

#include "route_controller.h"

#include "app/base/qml_singleton.h"
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include <functional>

class Router;

// The screens' controllers, one instance per type. A binding registers a factory; the
// instance is built on the first lookup and belongs to the route entry that was on top then.
// When that entry leaves the stack, the instance is closed and deleted; the next lookup builds
// a fresh one.
class ControllerRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ControllerRegistry *create(QQmlEngine *engine, QJSEngine *)
    {
        return QmlSingleton<ControllerRegistry>::create(engine);
    }

    using Factory = std::function<RouteController *()>;

    explicit ControllerRegistry(Router &router, QObject *parent = nullptr);
    ~ControllerRegistry() override;

    // Registers `factory` under `typeName` unless that type is registered already.
    void lazyPut(const QString &typeName, Factory factory);
    template <typename T> void lazyPut(std::function<T *()> factory)
    {
        lazyPut(QString::fromLatin1(T::staticMetaObject.className()),
            [factory = std::move(factory)]() -> RouteController * { return factory(); });
    }
    // Registers an instance that already exists, owned elsewhere and never closed by the
    // registry (the start-up orchestrator).
    void putPermanent(const QString &typeName, QObject *instance);

    // The instance, built on first lookup; nullptr when the type is not registered.
    Q_INVOKABLE QObject *find(const QString &typeName);
    template <typename T> T *find()
    {
        return qobject_cast<T *>(find(QString::fromLatin1(T::staticMetaObject.className())));
    }
    [[nodiscard]] Q_INVOKABLE bool isRegistered(const QString &typeName) const;
    // Whether an instance has been built (and not yet closed).
    [[nodiscard]] bool isBuilt(const QString &typeName) const;
    template <typename T> [[nodiscard]] bool isRegistered() const
    {
        return isRegistered(QString::fromLatin1(T::staticMetaObject.className()));
    }
    // `view` shows the entry on top now. The entry's controllers still close as it leaves,
    // but are deleted only once `view` is gone: a view holds its controller for its whole
    // life, through its exit transition.
    Q_INVOKABLE void keepForView(QObject *view);

private:
    void onEntryRemoved(quint64 entryId);

    struct Registration {
        Factory factory;
        QPointer<QObject> instance;
        quint64 ownerEntry = 0;
        bool permanent = false;
    };

    Router &m_router;
    QHash<QString, Registration> m_registrations;
    QHash<quint64, QPointer<QObject>> m_entryViews;
};
