import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Routes
import Kelmar.Home
import Kelmar.Nodes
import Kelmar.Welcome
import Kelmar.Auth

// The one window: the route stack, the dialog host and the notification host.
ApplicationWindow {
    id: root
    objectName: "mainWindow"
    width: 500
    height: 920
    visible: false
    title: "Tarvo"
    color: AppTheme.background
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.accent

    RouteHost {
        anchors.fill: parent
        views: ({
            "/welcome": welcomeView,
            "/home": homeView,
            "/login": loginView,
            "/register": registerView,
            "/nodes": nodesView
        })
    }

    Component { id: welcomeView; WelcomeView {} }
    Component { id: homeView; HomeView {} }
    Component { id: loginView; LoginView {} }
    Component { id: registerView; RegisterView {} }
    Component { id: nodesView; NodesView {} }

    DialogHost {}
    NotificationHost {}
}
