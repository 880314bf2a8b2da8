import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// Speeds and totals from the dashboard controller, with a reset button.
Rectangle {
    id: root
    property var controller: null
    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.lightGrey

    component Figure: RowLayout {
        id: figure
        property string iconName
        property color iconColor
        property string label
        property string value
        spacing: 6
        AppIcon { icon: figure.iconName; size: 18; color: figure.iconColor }
        Column {
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: figure.label
                font.pixelSize: 12
                color: Qt.rgba(AppTheme.text.r, AppTheme.text.g, AppTheme.text.b, 0.7)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "value_" + figure.label
                text: figure.value
                font.pixelSize: 14
                font.bold: true
                color: AppTheme.text
                Accessible.name: figure.label + " " + text
            }
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            AppIcon { icon: AppIcons.speed; size: 20; color: AppTheme.primary }
            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: qsTr("流量监控"); font.pixelSize: 16; font.bold: true; color: AppTheme.text }
            ToolButton {
                id: resetButton
                objectName: "resetTrafficButton"
                Accessible.name: qsTr("重置流量统计")
                ToolTip.text: qsTr("重置流量统计")
                ToolTip.visible: hovered
                padding: 0
                contentItem: AppIcon { icon: AppIcons.replay; size: 20; color: AppTheme.subtleText }
                onClicked: if (root.controller) root.controller.resetTrafficStats()
                FocusRing { shown: resetButton.visualFocus; cornerRadius: width / 2 }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Item { Layout.fillWidth: true }
            Figure { iconName: AppIcons.arrowUpward; iconColor: "#4CAF50"; label: qsTr("上传"); value: root.controller ? root.controller.uploadSpeed : "" }
            Item { Layout.fillWidth: true }
            Rectangle { width: 1; height: 40; color: AppTheme.lightGrey }
            Item { Layout.fillWidth: true }
            Figure { iconName: AppIcons.arrowDownward; iconColor: "#2196F3"; label: qsTr("下载"); value: root.controller ? root.controller.downloadSpeed : "" }
            Item { Layout.fillWidth: true }
        }
        SpeedGraph {
            objectName: "speedGraph"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: root.controller !== null && root.controller.isRunning
            history: root.controller ? root.controller.speedHistory : null
        }
        Rectangle { Layout.fillWidth: true; Layout.topMargin: 12; height: 1; color: AppTheme.lightGrey }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Item { Layout.fillWidth: true }
            Figure { iconName: AppIcons.fileUpload; iconColor: "#2E7D32"; label: qsTr("总上传"); value: root.controller ? root.controller.uploadTotal : "" }
            Item { Layout.fillWidth: true }
            Rectangle { width: 1; height: 40; color: AppTheme.lightGrey }
            Item { Layout.fillWidth: true }
            Figure { iconName: AppIcons.fileDownload; iconColor: "#1565C0"; label: qsTr("总下载"); value: root.controller ? root.controller.downloadTotal : "" }
            Item { Layout.fillWidth: true }
        }
    }
}
