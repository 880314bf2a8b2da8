import QtQuick
import QtQuick.Controls
import Kelmar.Widgets
import Kelmar.Routes

// The screen stack. It follows the Router and builds each route's view as the route table
// names it, handing the view its controller (a view declares it as a required property). A
// route whose controller is not registered shows the pending screen instead.
StackView {
    id: stack
    objectName: "routeHost"
    // Views built with the window rather than from their file on first use: route → Component.
    property var preloaded: ({})

    // The view to build for `route` and the properties it is built with.
    function screenFor(route) {
        const view = stack.preloaded[route] || Router.viewOf(route)
        if (!view) {
            console.warn("no screen for route", route)
            return { view: pendingScreen, properties: { screenName: route } }
        }
        const type = Router.controllerOf(route)
        const controller = type ? ControllerRegistry.find(type) : null
        if (controller)
            return { view: view, properties: { controller: controller } }
        if (Router.viewStandsWithoutController(route))
            return { view: view, properties: {} }
        return { view: pendingScreen, properties: { screenName: route } }
    }

    Component { id: pendingScreen; PendingScreen {} }

    Connections {
        target: Router
        function onPushed(route) {
            const screen = stack.screenFor(route)
            ControllerRegistry.keepForView(stack.push(screen.view, screen.properties))
        }
        function onReplacedAll(route) {
            const screen = stack.screenFor(route)
            ControllerRegistry.keepForView(stack.replace(null, screen.view, screen.properties))
        }
        function onPoppedBack() { stack.pop() }
    }
}
