#include "controller_registry.h"

#include "router.h"

ControllerRegistry::ControllerRegistry(Router &router, QObject *parent)
    : QObject(parent)
    , m_router(router)
{
    connect(&m_router, &Router::entryRemoved, this, &ControllerRegistry::onEntryRemoved);
}

ControllerRegistry::~ControllerRegistry()
{
    for (auto &registration : m_registrations) {
        if (!registration.permanent && registration.instance) {
            auto *controller = static_cast<RouteController *>(registration.instance.data());
            controller->onClose();
            delete controller;
        }
    }
}

void ControllerRegistry::lazyPut(const QString &typeName, Factory factory)
{
    if (m_registrations.contains(typeName)) {
        return;
    }
    Registration registration;
    registration.factory = std::move(factory);
    m_registrations.insert(typeName, std::move(registration));
}

void ControllerRegistry::putPermanent(const QString &typeName, QObject *instance)
{
    Registration registration;
    registration.instance = instance;
    registration.permanent = true;
    m_registrations.insert(typeName, std::move(registration));
}

QObject *ControllerRegistry::find(const QString &typeName)
{
    const auto it = m_registrations.find(typeName);
    if (it == m_registrations.end()) {
        return nullptr;
    }
    if (!it->instance && it->factory) {
        RouteController *controller = it->factory();
        // The registry decides when a controller ends, not QML's garbage collector.
        controller->setParent(this);
        controller->onInit();
        // Looked up again: onInit may have registered types, which moves the entries.
        const auto built = m_registrations.find(typeName);
        built->instance = controller;
        built->ownerEntry = m_router.topEntryId();
        return controller;
    }
    return it->instance;
}

bool ControllerRegistry::isRegistered(const QString &typeName) const { return m_registrations.contains(typeName); }

bool ControllerRegistry::isBuilt(const QString &typeName) const
{
    const auto it = m_registrations.constFind(typeName);
    return it != m_registrations.constEnd() && it->instance;
}

void ControllerRegistry::keepForView(QObject *view)
{
    const quint64 entry = m_router.topEntryId();
    if (view && entry != 0) {
        m_entryViews.insert(entry, view);
    }
}

void ControllerRegistry::onEntryRemoved(quint64 entryId)
{
    const QPointer<QObject> view = m_entryViews.take(entryId);
    QList<RouteController *> ending;
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        if (!it->permanent && it->instance && it->ownerEntry == entryId) {
            ending.append(static_cast<RouteController *>(it->instance.data()));
            // The registration stays: the route entering in its place may have registered the
            // same type a moment ago, and its view looks the controller up afresh.
            it->instance = nullptr;
            it->ownerEntry = 0;
        }
    }
    for (RouteController *controller : ending) {
        controller->onClose();
        if (view) {
            // The view that showed it is still finishing its exit transition.
            connect(view, &QObject::destroyed, controller, &QObject::deleteLater);
        } else {
            controller->deleteLater();
        }
    }
}
