import QtQuick
import QtQuick.Controls
import Kelmar.Routes

// The screen stack. It follows the Router: `views` maps each route name to the Component
// of its screen.
StackView {
    id: stack
    objectName: "routeHost"
    property var views: ({})

    function viewFor(route) {
        const view = views[route]
        if (!view)
            console.warn("no screen for route", route)
        return view
    }

    Connections {
        target: Router
        function onPushed(route) { stack.push(stack.viewFor(route)) }
        function onReplacedAll(route) { stack.replace(null, stack.viewFor(route)) }
        function onPoppedBack() { stack.pop() }
    }
}
