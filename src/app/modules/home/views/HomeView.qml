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

    // One tab of the bottom bar: its icon over its label, in the primary colour while shown.
    component HomeTab: TabButton {
        id: tab
        property string label
        property string glyph
        property bool shown: false
        Accessible.name: label
        implicitHeight: 64
        contentItem: Column {
            spacing: 2
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: tab.glyph
                size: 24
                color: tab.shown ? AppTheme.primary : AppTheme.subtleText
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: tab.label
                font.pixelSize: 12
                color: tab.shown ? AppTheme.primary : AppTheme.subtleText
            }
        }
    }

    bottomBar: TabBar {
        id: tabBar
        objectName: "homeTabs"
        width: parent.width
        // A click moves the bar's own index; the controller's stays the one that counts.
        Binding on currentIndex { value: view.tabIndex }
        implicitHeight: 64
        background: Rectangle { color: AppTheme.surface }
        HomeTab {
            objectName: "homeTab0"
            label: "首页"
            glyph: AppIcons.home
            shown: view.tabIndex === 0
            onClicked: if (view.controller) view.controller.changePage(0)
        }
        HomeTab {
            objectName: "homeTab1"
            label: "日志"
            glyph: AppIcons.lan
            shown: view.tabIndex === 1
            onClicked: if (view.controller) view.controller.changePage(1)
        }
        HomeTab {
            objectName: "homeTab2"
            label: "设置"
            glyph: AppIcons.settings
            shown: view.tabIndex === 2
            onClicked: if (view.controller) view.controller.changePage(2)
        }
    }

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
