pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Connections

// The connections tab: the core's connections newest first, narrowed by a search, pull down to
// refresh, close one from its card or all (or all shown) from the round button.
Rectangle {
    id: view
    objectName: "connectionsView"
    required property ConnectionsController controller
    readonly property int count: controller.connectionCount
    readonly property bool loading: controller.loading
    readonly property bool coreRunning: controller.coreRunning
    readonly property ConnectionFilterModel shown: controller.shownConnections
    // What the body shows, in the order the conditions are tried.
    readonly property string bodyState: loading && count === 0 ? "loading"
        : !coreRunning ? "coreStopped"
        : count === 0 ? "empty"
        : "list"
    // How far the list is pulled past its top before letting go refreshes it.
    readonly property int pullDistance: 64
    color: AppTheme.pageBackground

    // The controller starts loading and listening once the first frame is on screen.
    FirstFrameWatch {
        done: view.controller.firstFrameSeen
        onFrameSeen: view.controller.firstFrame()
    }
    // The periodic refresh runs only while the tab is on screen.
    Binding {
        target: view.controller
        property: "screenVisible"
        value: view.visible && view.Window.window !== null && view.Window.window.visible
    }
    Component.onDestruction: controller.screenVisible = false

    // The search, over the list while there is one.
    Rectangle {
        id: searchBar
        objectName: "connectionsSearchBar"
        visible: view.bodyState === "list"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? searchRow.implicitHeight + 16 : 0
        color: AppTheme.pageBackground
        Row {
            id: searchRow
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 12
            TextField {
                id: search
                objectName: "connectionsSearch"
                width: parent.width - countText.width - parent.spacing
                placeholderText: qsTr("搜索主机、目标、进程或规则")
                Accessible.name: qsTr("搜索连接")
                selectByMouse: true
                text: view.shown.filterText
                onTextEdited: view.shown.filterText = text
                Keys.onEscapePressed: {
                    view.shown.filterText = ""
                    text = ""
                }
                FocusRing { shown: search.activeFocus }
            }
            Text {
                id: countText
                objectName: "connectionsShownCount"
                anchors.verticalCenter: search.verticalCenter
                textFormat: Text.PlainText
                text: view.shown.shownCount + " / " + view.shown.totalCount
                font.pixelSize: 14
                color: AppTheme.subtleText
                Accessible.name: qsTr("显示 %1 个，共 %2 个连接").arg(view.shown.shownCount).arg(view.shown.totalCount)
            }
        }
    }

    ListView {
        id: list
        objectName: "connectionsList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: searchBar.bottom
        anchors.bottom: parent.bottom
        topMargin: 8
        bottomMargin: 88
        spacing: 8
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: view.bodyState === "list" ? view.shown : null
        delegate: ConnectionCard {
            required property int index
            required property string connectionId
            required host
            required typeText
            required typeColor
            required chainText
            required ruleText
            required rows
            objectName: "connectionCard" + index
            x: 16
            width: ListView.view.width - 32
            onCloseRequested: view.askClose(connectionId, host)
        }
        onDragEnded: if (verticalOvershoot < -view.pullDistance) view.controller.refresh()
    }

    // A refresh of a list already on screen.
    BusyIndicator {
        objectName: "connectionsRefreshing"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: 32
        height: 32
        running: view.loading && view.count > 0
        visible: running
    }

    BusyIndicator {
        objectName: "connectionsLoading"
        anchors.centerIn: parent
        running: view.bodyState === "loading"
        visible: running
    }

    Text {
        objectName: "connectionsNoMatch"
        anchors.centerIn: parent
        visible: view.bodyState === "list" && view.shown.shownCount === 0
        textFormat: Text.PlainText
        text: qsTr("没有匹配的连接")
        font.pixelSize: 16
        color: "#9E9E9E"
    }

    Column {
        objectName: "connectionsEmptyState"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: view.bodyState === "coreStopped" || view.bodyState === "empty"
        spacing: 16
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: AppIcons.lan
            size: 64
            color: "#9E9E9E"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "connectionsEmptyText"
            width: parent.width
            text: view.bodyState === "coreStopped" ? qsTr("core未运行，无法获取连接信息") : qsTr("当前没有活跃连接")
            font.pixelSize: 16
            color: "#9E9E9E"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }

    RoundButton {
        id: closeAllButton
        objectName: "closeAllConnectionsButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        visible: view.count >= 1
        Accessible.name: qsTr("关闭所有连接")
        ToolTip.text: qsTr("关闭所有连接")
        ToolTip.visible: hovered
        contentItem: AppIcon { icon: AppIcons.clearAll; size: 24; color: "#FFFFFF" }
        // Drawn here rather than by the style: its elevated background needs a shader that the
        // software renderer does not draw.
        background: Rectangle {
            radius: width / 2
            color: closeAllButton.down ? Qt.darker(AppTheme.primary, 1.2) : AppTheme.primary
            border.width: 1
            border.color: Qt.darker(AppTheme.primary, 1.1)
        }
        onClicked: view.askCloseAll()
        FocusRing { shown: closeAllButton.visualFocus; cornerRadius: width / 2 }
    }

    function askClose(connectionId, host) {
        closeDialog.connectionId = connectionId
        closeDialog.message = qsTr("确定要关闭与 %1 的连接吗？").arg(host)
        closeDialog.open()
    }

    ConnectionAlertDialog {
        id: closeDialog
        objectName: "closeConnectionDialog"
        property string connectionId
        title: qsTr("关闭连接")
        onConfirmed: view.controller.confirmCloseConnection(connectionId)
    }

    // With a search that hides some, the question is which: the shown ones or all.
    function askCloseAll() {
        const narrowed = view.shown.shownCount < view.shown.totalCount
        closeAllDialog.closeShown = narrowed
        closeAllDialog.message = narrowed
            ? qsTr("要关闭搜索显示的 %1 个连接，还是全部 %2 个活跃连接？").arg(view.shown.shownCount).arg(view.shown.totalCount)
            : qsTr("确定要关闭所有活跃连接吗？")
        closeAllDialog.open()
    }

    ConnectionAlertDialog {
        id: closeAllDialog
        objectName: "closeAllConnectionsDialog"
        property bool closeShown: false
        title: qsTr("关闭所有连接")
        confirmText: closeShown ? qsTr("关闭显示的") : qsTr("确定")
        alternativeText: closeShown ? qsTr("全部关闭") : ""
        onConfirmed: {
            if (closeShown)
                view.controller.confirmCloseShownConnections()
            else
                view.controller.confirmCloseAllConnections()
        }
        onAlternativeChosen: view.controller.confirmCloseAllConnections()
    }
}
