import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Home

// The home screen: a blue header with the tab's title and a refresh button, the tab's
// screen, and the three tabs at the bottom.
DraggableScaffold {
    id: view
    objectName: "homeView"
    required property HomeController controller
    readonly property int tabIndex: controller.currentIndex

    backgroundColor: AppTheme.headerBar
    titleStripHeight: 20

    // The keyboard starts in the screen; Ctrl+1, Ctrl+2 and Ctrl+3 choose the tabs.
    StackView.onActivated: forceActiveFocus()
    Shortcut { sequence: "Ctrl+1"; enabled: view.visible; onActivated: view.controller.changePage(0) }
    Shortcut { sequence: "Ctrl+2"; enabled: view.visible; onActivated: view.controller.changePage(1) }
    Shortcut { sequence: "Ctrl+3"; enabled: view.visible; onActivated: view.controller.changePage(2) }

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
                text: view.controller.title
                color: AppTheme.headerText
                font.pixelSize: AppTheme.headerTitleSize
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            ToolButton {
                id: refreshButton
                objectName: "refreshButton"
                Accessible.name: qsTr("刷新")
                contentItem: AppIcon {
                    icon: AppIcons.refresh
                    color: AppTheme.headerText
                }
                onClicked: view.controller.refreshProxy()
                FocusRing { shown: refreshButton.visualFocus; cornerRadius: width / 2 }
            }
        }

        // Only the shown tab exists: the other screens are built when they are chosen, each
        // handed its controller. A tab whose screen registered no controller (the shell
        // without its back end) shows the pending screen in its place, under the tab's name.
        Loader {
            id: tabContent
            objectName: "homeTabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // An index outside the three tabs shows the dashboard.
            readonly property int tab: view.tabIndex === 1 || view.tabIndex === 2 ? view.tabIndex : 0
            onTabChanged: show()
            Component.onCompleted: show()

            function show() {
                const names = ["dashboardTab", "connectionsTab", "settingsTab"]
                const views = ["qrc:/Kelmar/Dashboard/DashboardView.qml", "qrc:/Kelmar/Connections/ConnectionsView.qml",
                    "qrc:/Kelmar/Settings/SettingsView.qml"]
                const controller = tab === 1 ? view.controller.connections()
                    : tab === 2 ? view.controller.settings() : view.controller.dashboard()
                if (controller)
                    setSource(views[tab], { objectName: names[tab], controller: controller })
                else
                    setSource("qrc:/Kelmar/Widgets/PendingScreen.qml", { objectName: names[tab], screenName: view.controller.title })
            }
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
                    { label: qsTr("首页"), icon: AppIcons.home },
                    { label: qsTr("日志"), icon: AppIcons.lan },
                    { label: qsTr("设置"), icon: AppIcons.settings }
                ]
                TabButton {
                    id: tab
                    required property var modelData
                    required property int index
                    objectName: "homeTab" + index
                    Accessible.name: modelData.label
                    implicitHeight: 64
                    onClicked: view.controller.changePage(tab.index)
                    FocusRing { shown: tab.visualFocus }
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
}
