import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The selected node's row: tap to choose a node, "x" to clear it.
Rectangle {
    id: root
    property string label
    // The controller's name for "no node", a value it stores and compares; shown translated.
    property string noNodeText: "未选节点,点击加速自动获取"
    readonly property bool hasNode: label !== noNodeText

    signal chooseRequested()
    signal clearRequested()

    implicitHeight: row.implicitHeight + 16
    radius: 8
    color: AppTheme.surface

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8
        AppIcon {
            objectName: "nodeRouterIcon"
            icon: AppIcons.router
            size: 24
            color: root.hasNode ? AppTheme.primary : AppTheme.subtleText
        }
        FlagText {
            id: nodeLabel
            objectName: "nodeLabel"
            Layout.fillWidth: true
            name: root.hasNode ? root.label : qsTr("未选节点,点击加速自动获取")
            elide: Text.ElideRight
            font.pixelSize: 18
            font.bold: true
            color: root.hasNode ? AppTheme.primary : Qt.rgba(AppTheme.text.r, AppTheme.text.g, AppTheme.text.b, 0.6)
            Accessible.role: Accessible.Button
            Accessible.description: qsTr("选择节点")
            Accessible.focusable: true
            Accessible.onPressAction: root.chooseRequested()
            activeFocusOnTab: true
            Keys.onSpacePressed: root.chooseRequested()
            Keys.onReturnPressed: root.chooseRequested()
            Keys.onEnterPressed: root.chooseRequested()
            MouseArea {
                anchors.fill: parent
                onClicked: root.chooseRequested()
            }
            FocusRing { shown: nodeLabel.activeFocus }
        }
        ToolButton {
            id: clearButton
            objectName: "clearNodeButton"
            visible: root.hasNode
            Accessible.name: qsTr("清除选中节点")
            ToolTip.text: qsTr("清除选中节点")
            ToolTip.visible: hovered
            contentItem: AppIcon { icon: AppIcons.close; size: 20; color: AppTheme.subtleText }
            onClicked: root.clearRequested()
            FocusRing { shown: clearButton.visualFocus; cornerRadius: width / 2 }
        }
        ToolButton {
            id: forwardButton
            objectName: "nodeForwardButton"
            Accessible.name: qsTr("选择节点")
            contentItem: AppIcon { icon: AppIcons.arrowForwardIos; size: 16; color: AppTheme.subtleText }
            onClicked: root.chooseRequested()
            FocusRing { shown: forwardButton.visualFocus; cornerRadius: width / 2 }
        }
    }
}
