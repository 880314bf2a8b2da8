import QtQuick
import QtQuick.Layouts
import Kelmar.Widgets

// A small tag under a connection's host: an icon and a text in the dark shade of its colour
// on the light shade.
Rectangle {
    id: badge
    property string icon
    property string text
    property color foreground
    property color background

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 6
    radius: 4
    color: background

    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, badge.width - 12)
        spacing: 4
        AppIcon { icon: badge.icon; size: 14; color: badge.foreground }
        Text {
            textFormat: Text.PlainText
            objectName: "badgeText"
            Layout.fillWidth: true
            text: badge.text
            font.pixelSize: 12
            font.weight: Font.Medium
            color: badge.foreground
            elide: Text.ElideRight
        }
    }
}
