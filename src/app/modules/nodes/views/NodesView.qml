pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Routes
import Kelmar.Nodes

// The account's nodes: pick one to use, test their latency through the running core.
DraggableScaffold {
    id: view
    objectName: "nodesView"
    required property NodesController controller
    readonly property bool refreshing: controller.refreshing
    readonly property bool coreRunning: controller.coreRunning
    readonly property int nodeCount: list.count

    backgroundColor: "#2196F3"

    // The refresh icon, which turns into a spinning sync icon while a refresh runs.
    component RefreshGlyph: Item {
        id: glyph
        property bool spinning: false
        implicitWidth: 24
        implicitHeight: 24
        AppIcon {
            anchors.centerIn: parent
            icon: AppIcons.refresh
            color: "#FFFFFF"
            opacity: glyph.spinning ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
        AppIcon {
            id: syncIcon
            anchors.centerIn: parent
            icon: AppIcons.sync
            color: "#FFFFFF"
            opacity: glyph.spinning ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
            RotationAnimation on rotation {
                running: glyph.spinning
                from: 360; to: 0
                duration: 1000
                loops: Animation.Infinite
                onStopped: syncIcon.rotation = 0
            }
        }
    }
    titleStripHeight: 60

    // The keyboard starts in the screen; Escape goes back as the back button does.
    StackView.onActivated: forceActiveFocus()
    Keys.onEscapePressed: Router.back()

    // The first load starts once the screen is on screen.
    FirstFrameWatch {
        done: view.controller.firstFrameSeen
        onFrameSeen: view.controller.firstFrame()
    }

    titleContent: Item {
        anchors.fill: parent
        RowLayout {
            id: titleBar
            anchors.fill: parent
            anchors.leftMargin: 4
            spacing: 0
            ToolButton {
                id: backButton
                objectName: "nodesBackButton"
                Accessible.name: qsTr("返回")
                contentItem: AppIcon { icon: AppIcons.arrowBack; size: 22; color: "#FFFFFF" }
                onClicked: Router.back()
                FocusRing { shown: backButton.visualFocus; cornerRadius: width / 2 }
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                id: titleActions
                spacing: 0
                ToolButton {
                    id: testAllButton
                    objectName: "testAllButton"
                    visible: view.coreRunning
                    Accessible.name: qsTr("测试所有节点延迟")
                    ToolTip.text: qsTr("测试所有节点延迟")
                    ToolTip.visible: hovered
                    contentItem: AppIcon { icon: AppIcons.networkCheck; color: "#FFFFFF" }
                    onClicked: view.controller.testAllNodesLatency()
                    FocusRing { shown: testAllButton.visualFocus; cornerRadius: width / 2 }
                }
                ToolButton {
                    id: refreshNodesButton
                    objectName: "refreshNodesButton"
                    enabled: !view.refreshing
                    Accessible.name: view.refreshing ? qsTr("正在刷新...") : qsTr("刷新节点列表")
                    ToolTip.text: view.refreshing ? qsTr("正在刷新...") : qsTr("刷新节点列表")
                    ToolTip.visible: hovered
                    contentItem: RefreshGlyph { spinning: view.refreshing }
                    onClicked: view.controller.refreshNodes()
                    FocusRing { shown: refreshNodesButton.visualFocus; cornerRadius: width / 2 }
                }
            }
        }
        // Centred on the window whichever buttons show at either side, and kept clear of them.
        Text {
            objectName: "nodesTitle"
            textFormat: Text.PlainText
            readonly property real side: Math.max(titleBar.x + backButton.x + backButton.width,
                view.width - (titleBar.x + titleActions.x))
            x: side
            width: Math.max(0, view.width - 2 * side)
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("节点列表")
            color: "#FFFFFF"
            font.pixelSize: 18
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    // The page: rounded at the top, with a faint shadow along its top edge.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: -1
        color: "#14000000"
        radius: 16
    }
    Rectangle {
        id: panel
        anchors.fill: parent
        color: AppTheme.pageBackground
        radius: 16
        // Only the top corners are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }

        ColumnLayout {
            objectName: "nodesInitialising"
            anchors.centerIn: parent
            visible: view.controller.initialising
            spacing: 16
            BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
            Text {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("正在加载节点列表...")
                color: AppTheme.subtleText
                font.pixelSize: 16
            }
        }

        BusyIndicator {
            objectName: "nodesLoading"
            anchors.centerIn: parent
            visible: !view.controller.initialising && view.controller.loading
                     && view.nodeCount === 0
            running: visible
        }

        ListView {
            id: list
            objectName: "nodesList"
            anchors.fill: parent
            anchors.topMargin: 8
            visible: !view.controller.initialising && view.nodeCount > 0
            clip: true
            model: view.controller.nodes
            // The list can always be pulled, also when it is shorter than the page.
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            onDragEnded: if (contentY < originY - 70) view.controller.fetchNodes()
            delegate: NodeCard {
                width: ListView.view.width
                coreRunning: view.coreRunning
                onPressed: view.controller.selectNode(index)
                onTestPressed: view.controller.testNodeLatency(index)
            }
        }

        ColumnLayout {
            objectName: "nodesEmpty"
            anchors.centerIn: parent
            visible: !view.controller.initialising && !view.controller.loading
                     && view.nodeCount === 0
            spacing: 16
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                icon: AppIcons.cloudOff
                size: 64
                color: AppTheme.subtleText
            }
            Text {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("没有可用的节点")
                color: AppTheme.text
                font.pixelSize: 16
            }
            Button {
                id: emptyRefreshButton
                objectName: "emptyRefreshButton"
                Layout.alignment: Qt.AlignHCenter
                enabled: !view.refreshing
                leftPadding: 16
                rightPadding: 16
                Accessible.name: view.refreshing ? qsTr("正在刷新...") : qsTr("刷新节点列表")
                contentItem: Row {
                    spacing: 8
                    BusyIndicator {
                        visible: view.refreshing
                        running: visible
                        width: 16
                        height: 16
                        padding: 0
                        Material.accent: "#FFFFFF"
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !view.refreshing
                        icon: AppIcons.refresh
                        size: 18
                        color: "#FFFFFF"
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.refreshing ? qsTr("正在刷新...") : qsTr("刷新节点列表")
                        color: "#FFFFFF"
                        font.pixelSize: 14
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: 4
                    color: AppTheme.primary
                    opacity: emptyRefreshButton.enabled ? (emptyRefreshButton.down ? 0.85 : 1) : 0.6
                }
                onClicked: view.controller.refreshNodes()
                FocusRing { shown: emptyRefreshButton.visualFocus }
            }
        }

        // While a refresh runs over a shown list.
        Rectangle {
            objectName: "refreshingBadge"
            visible: view.refreshing && list.visible
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            width: badgeRow.implicitWidth + 24
            height: badgeRow.implicitHeight + 12
            radius: 20
            color: AppTheme.primary
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator {
                    width: 16
                    height: 16
                    padding: 0
                    running: parent.parent.visible
                    Material.accent: "#FFFFFF"
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("正在刷新...")
                    color: "#FFFFFF"
                    font.pixelSize: 12
                }
            }
        }
    }
}
