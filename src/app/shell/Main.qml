import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Routes
import Kelmar.Welcome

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
        // The first screen is ready with the window; the others (the route table names their
        // files) are read and compiled the first time they are shown, so start-up neither
        // spends the time nor holds the memory.
        preloaded: ({ "/welcome": welcomeView })
    }

    Component { id: welcomeView; WelcomeView {} }

    DialogHost {}
    NotificationHost {}
}
