import QtQuick
import Kelmar.Theme

// One glyph of the Material icon font: `icon` is a code point from AppIcons.
Text {
    textFormat: Text.PlainText
    property string icon
    property int size: 24

    text: icon
    font.family: AppTheme.iconFont
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
