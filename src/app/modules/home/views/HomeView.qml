import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Routes
import Kelmar.Home
import Kelmar.Dashboard
import Kelmar.Connections
import Kelmar.Settings

// The home screen: a blue header with the tab's title and a refresh button, the tab's
// screen, and the three tabs at the bottom.
DraggableScaffold {
    id: view
    objectName: "homeView"
    readonly property HomeController controller: ControllerRegistry.find("HomeController")
    readonly property int tabIndex: controller ? controller.currentIndex : 0

    backgroundColor: AppTheme.headerBar
    titleStripHeight: 20

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Text {
                textFormat: Text.PlainText
                objectName: "homeTitle"
                Layout.fillWidth: true
                text: view.controller ? view.controller.title : ""
                color: AppTheme.headerText
                font.pixelSize: AppTheme.headerTitleSize
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "refreshButton"
                Accessible.name: "刷新"
                contentItem: AppIcon {
                    icon: AppIcons.refresh
                    color: AppTheme.headerText
                }
                onClicked: if (view.controller) view.controller.refreshProxy()
            }
        }

        // Only the shown tab exists: the other screens are built when they are chosen.
        Loader {
            objectName: "homeTabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: view.tabIndex === 1 ? connectionsTab : view.tabIndex === 2 ? settingsTab : dashboardTab
        }
    }

    // The bar's component reaches the screen through its id, which it finds in the file it was
    // made in. The linter asks for components bound to their file for that, but Qt 6.4's Loader
    // refuses to create bound components ("Cannot instantiate bound component outside its
    // creation context"), and this file's tab screens are loaded too; so the lookups stay and
    // the linter's unqualified-access warning is off for this component alone.
    // qmllint disable unqualified
    bottomBar: Component {
        TabBar {
            id: tabBar
            objectName: "homeTabs"
            // A click moves the bar's own index; the controller's stays the one that counts.
            Binding on currentIndex { value: view.tabIndex }
            implicitHeight: 64
            background: Rectangle { color: AppTheme.surface }
            Repeater {
                model: [
                    { label: "首页", icon: AppIcons.home },
                    { label: "日志", icon: AppIcons.lan },
                    { label: "设置", icon: AppIcons.settings }
                ]
                TabButton {
                    id: tab
                    required property var modelData
                    required property int index
                    objectName: "homeTab" + index
                    Accessible.name: modelData.label
                    implicitHeight: 64
                    onClicked: if (view.controller) view.controller.changePage(index)
                    contentItem: Column {
                        spacing: 2
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            icon: tab.modelData.icon
                            size: 24
                            color: view.tabIndex === tab.index ? AppTheme.primary : AppTheme.subtleText
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tab.modelData.label
                            font.pixelSize: 12
                            color: view.tabIndex === tab.index ? AppTheme.primary : AppTheme.subtleText
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    Component {
        id: dashboardTab
        DashboardView { objectName: "dashboardTab" }
    }
    Component {
        id: connectionsTab
        ConnectionsView { objectName: "connectionsTab" }
    }
    Component {
        id: settingsTab
        SettingsView { objectName: "settingsTab" }
    }
}
