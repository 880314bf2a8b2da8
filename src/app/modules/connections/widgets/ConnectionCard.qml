pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// One connection: host and inbound type, the proxy chain and rule, then its details next to
// the close button. Every text comes formatted from the controller's model.
Rectangle {
    id: card
    property string host
    property string typeText
    property color typeColor
    property string chainText
    property string ruleText
    property var rows: []
    signal closeRequested()

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.dark ? "#3A3A3A" : AppTheme.lightGrey

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "connectionHost"
                Layout.fillWidth: true
                text: card.host
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "connectionTypeChip"
                implicitWidth: typeLabel.implicitWidth + 16
                implicitHeight: typeLabel.implicitHeight + 4
                radius: 4
                color: card.typeColor
                Text {
                    id: typeLabel
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: card.typeText
                    font.pixelSize: 12
                    color: "#FFFFFF"
                }
            }
        }

        Flow {
            objectName: "connectionBadges"
            Layout.fillWidth: true
            visible: card.chainText !== ""
            spacing: 4
            ConnectionBadge {
                objectName: "connectionChainBadge"
                width: Math.min(implicitWidth, parent.width)
                icon: AppIcons.route
                text: card.chainText
                foreground: "#1976D2"
                background: "#E3F2FD"
            }
            ConnectionBadge {
                objectName: "connectionRuleBadge"
                width: Math.min(implicitWidth, parent.width)
                visible: card.ruleText !== ""
                icon: AppIcons.rule
                text: card.ruleText
                foreground: "#FFA000"
                background: "#FFF8E1"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: card.rows
                    RowLayout {
                        id: row
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 0
                        Text {
                            textFormat: Text.PlainText
                            text: row.modelData.label + ": "
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: AppTheme.subtleText
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "connectionRow_" + row.modelData.label
                            Layout.fillWidth: true
                            text: row.modelData.value
                            font.pixelSize: 14
                            color: AppTheme.text
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            ToolButton {
                id: closeButton
                objectName: "closeConnectionButton"
                Layout.alignment: Qt.AlignVCenter
                Accessible.name: qsTr("关闭连接")
                ToolTip.text: qsTr("关闭连接")
                ToolTip.visible: hovered
                contentItem: AppIcon { icon: AppIcons.close; size: 24; color: "#F44336" }
                onClicked: card.closeRequested()
                FocusRing { shown: closeButton.visualFocus; cornerRadius: width / 2 }
            }
        }
    }
}
