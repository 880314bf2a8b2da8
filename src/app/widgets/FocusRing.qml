import QtQuick
import Kelmar.Theme

// The keyboard focus mark: a 2 px primary outline just inside the control it lies on. The
// control says when it shows (its visualFocus, or activeFocus for a hand-made control), so a
// mouse press never leaves the mark behind.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    property real cornerRadius: 4

    anchors.fill: parent
    visible: shown
    radius: cornerRadius
    color: "transparent"
    border.width: 2
    border.color: AppTheme.primary
    Accessible.ignored: true
}
