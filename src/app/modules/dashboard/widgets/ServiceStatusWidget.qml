import QtQuick
import Kelmar.Theme
import Kelmar.Widgets

// The service status line: a tinted box with an icon chosen by the exact colour text.
Rectangle {
    id: root
    property string statusText
    property string statusColor
    property string detailText

    // "#RRGGBB" gives that colour; anything else grey.
    readonly property color parsedColor: /^#[0-9A-Fa-f]{6}$/.test(statusColor) ? statusColor : "#9E9E9E"
    readonly property string iconName: statusColor === "#6BCF7F" ? "check"
        : statusColor === "#FFD93D" ? "clock"
        : (statusColor === "#FF6B6B" || statusColor === "#FF4757") ? "error" : "info"

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16
    radius: 8
    color: Qt.rgba(parsedColor.r, parsedColor.g, parsedColor.b, 0.1)
    border.width: 1
    border.color: Qt.rgba(parsedColor.r, parsedColor.g, parsedColor.b, 0.3)
    Accessible.role: Accessible.StaticText
    Accessible.name: statusText
    Accessible.description: detailText

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        AppIcon {
            objectName: "statusIcon"
            anchors.verticalCenter: parent.verticalCenter
            icon: root.iconName === "check" ? AppIcons.checkCircle : root.iconName === "clock" ? AppIcons.schedule
                : root.iconName === "error" ? AppIcons.error : AppIcons.info
            size: 16
            color: root.parsedColor
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                objectName: "statusText"
                text: root.statusText
                color: root.parsedColor
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            Text {
                textFormat: Text.PlainText
                objectName: "statusDetail"
                visible: root.detailText !== ""
                text: root.detailText
                color: Qt.rgba(root.parsedColor.r, root.parsedColor.g, root.parsedColor.b, 0.8)
                font.pixelSize: 10
            }
        }
    }
}
