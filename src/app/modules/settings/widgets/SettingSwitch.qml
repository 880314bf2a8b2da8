import QtQuick
import QtQuick.Controls
import Kelmar.Theme
import Kelmar.Widgets

// The settings' on/off switch, with its focus ring.
Switch {
    id: toggle
    FocusRing { shown: toggle.visualFocus }
    // Drawn by hand: the style's handle needs a shader layer, which the software renderer
    // leaves out.
    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 20
        x: toggle.leftPadding
        y: (toggle.height - height) / 2
        radius: 10
        color: toggle.checked ? Qt.rgba(0.118, 0.533, 0.898, 0.5) : "#BDBDBD"
        Rectangle {
            width: 24
            height: 24
            radius: 12
            y: -2
            x: toggle.checked ? parent.width - width + 2 : -2
            color: toggle.checked ? AppTheme.dialogAccent : "#FAFAFA"
            border.width: 1
            border.color: toggle.checked ? AppTheme.dialogAccent : "#9E9E9E"
        }
    }
}
