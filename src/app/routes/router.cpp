/*
 * Keeps the stack of open screens and announces its changes through signals. Both push and
 * replaceAll first go through enter, which finds the route and runs its bindings, so an unknown
 * route is logged and leaves the stack as it was. Each entry gets its own id, which tells two
 * entries of the same route apart and lets the ControllerRegistry end the controllers of the one
 * that leaves.
 */
#include "router.h"

#include "app/core/app_logger.h"

Router::Router(AppLogger &logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
{
}

void Router::setRoutes(std::vector<RouteDefinition> routes) { m_routes = std::move(routes); }

QStringList Router::routeNames() const
{
    QStringList names;
    for (const auto &route : m_routes) {
        names << route.name;
    }
    return names;
}

QString Router::viewOf(const QString &route) const
{
    const RouteDefinition *found = definition(route);
    return found ? found->view : QString();
}

QString Router::controllerOf(const QString &route) const
{
    const RouteDefinition *found = definition(route);
    return found ? found->controller : QString();
}

bool Router::viewStandsWithoutController(const QString &route) const
{
    const RouteDefinition *found = definition(route);
    return found && found->viewStandsWithoutController;
}

// The pointer leads into m_routes and is valid until setRoutes replaces the table. If a name
// occurs twice, the first definition wins.
const RouteDefinition *Router::definition(const QString &route) const
{
    for (const auto &candidate : m_routes) {
        if (candidate.name == route) {
            return &candidate;
        }
    }
    return nullptr;
}

bool Router::enter(const QString &route)
{
    const RouteDefinition *target = definition(route);
    if (!target) {
        m_logger.error(QStringLiteral("未知路由: %1").arg(route));
        return false;
    }
    // Registered before the view exists: the view looks its controllers up as it is built.
    if (target->applyBindings) {
        // The stack has not changed yet, so a controller looked up inside a binding would belong
        // to the previous top entry.
        target->applyBindings();
    }
    return true;
}

bool Router::push(const QString &route)
{
    if (!enter(route)) {
        return false;
    }
    m_stack.push_back(Entry { route, m_nextEntryId++ });
    Q_EMIT stackChanged();
    Q_EMIT pushed(route);
    return true;
}

bool Router::replaceAll(const QString &route)
{
    if (!enter(route)) {
        return false;
    }
    // The new entry is in place before any signal goes out. With ids 1 and 2 on the stack and 3
    // next, the stack becomes 3, then removal is announced for 2 and for 1.
    std::vector<Entry> leaving = std::exchange(m_stack, { Entry { route, m_nextEntryId++ } });
    // The leaving entries' controllers end before the new screen is built: a screen entered
    // again must not pick up the instance that is about to be closed.
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
        Q_EMIT entryRemoved(it->id);
    }
    Q_EMIT stackChanged();
    Q_EMIT replacedAll(route);
    return true;
}

bool Router::back()
{
    // The last remaining screen cannot be popped.
    if (m_stack.size() <= 1) {
        return false;
    }
    const Entry leaving = m_stack.back();
    m_stack.pop_back();
    Q_EMIT stackChanged();
    Q_EMIT poppedBack();
    // Sent last, unlike in replaceAll: handlers of poppedBack run while the leaving entry's
    // controllers are still open.
    Q_EMIT entryRemoved(leaving.id);
    return true;
}

QString Router::currentRoute() const { return m_stack.empty() ? QString() : m_stack.back().route; }

QStringList Router::stack() const
{
    QStringList names;
    for (const auto &entry : m_stack) {
        names << entry.route;
    }
    return names;
}

// Zero means an empty stack, and keepForView relies on that, so no entry may have the id 0.
quint64 Router::topEntryId() const { return m_stack.empty() ? 0 : m_stack.back().id; }
