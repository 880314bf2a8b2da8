import QtQuick
import Kelmar.Theme

// A bold title above a subtitle, on the white of the pages that show it.
Column {
    property string title
    property string subtitle
    property int titleFontSize: 28
    property color subtitleColor: AppTheme.cardSubtleText

    spacing: 16

    Text {
        textFormat: Text.PlainText
        anchors.horizontalCenter: parent.horizontalCenter
        text: parent.title
        font.pixelSize: parent.titleFontSize
        font.bold: true
        color: AppTheme.cardText
    }
    Text {
        textFormat: Text.PlainText
        anchors.horizontalCenter: parent.horizontalCenter
        text: parent.subtitle
        visible: text.length > 0
        font.pixelSize: 16
        color: parent.subtitleColor
    }
}
