import QtQuick
import QtQuick.Controls

// A title-strip button: a 20 icon with 8 of margin and a short ripple.
ToolButton {
    id: control
    property string glyph
    property color iconColor: "#FFFFFF"

    padding: 8
    implicitWidth: 36
    implicitHeight: 36
    contentItem: AppIcon {
        icon: control.glyph
        size: 20
        color: control.iconColor
        style: Text.Raised
        styleColor: "#33000000"
    }
    FocusRing { shown: control.visualFocus; cornerRadius: width / 2 }
}
