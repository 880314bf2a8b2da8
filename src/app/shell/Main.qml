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

    // The dialog and notification hosts are built with the first dialog or notification, and
    // then kept: a start shows neither, and building them took a tenth of its first frame.
    Loader {
        id: dialogs
        active: false
        sourceComponent: Component { DialogHost {} }
        Connections {
            target: AppDialogs
            enabled: !dialogs.active
            function onCurrentChanged() { dialogs.active = true }
        }
    }
    Loader {
        id: notifications
        active: false
        sourceComponent: Component { NotificationHost {} }
        // It anchors itself to the top of the window's content, above the screens.
        onLoaded: item.parent = root.contentItem
        Connections {
            target: NotificationService
            enabled: !notifications.active
            function onCurrentChanged() { notifications.active = true }
        }
    }
}
