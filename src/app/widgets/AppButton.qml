import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelmar.Theme

// The app's pill button: 50 high, semicircular ends, bold 16 label; without a width it fills
// what it is given.
Button {
    id: button
    property string label
    property color backgroundColor: AppTheme.primary
    property color textColor: "#FFFFFF"
    property real buttonWidth: -1

    text: label
    implicitHeight: 50
    implicitWidth: buttonWidth > 0 ? buttonWidth : Math.max(contentItem.implicitWidth + 64, 120)
    width: buttonWidth > 0 ? buttonWidth : undefined
    // A longer label (a translation) takes from the padding before it is cut short.
    leftPadding: Math.max(12, Math.min(32, (width - contentItem.implicitWidth) / 2))
    rightPadding: leftPadding
    font.bold: true
    font.pixelSize: 16
    Accessible.name: label
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.label
        font: button.font
        color: button.textColor
        opacity: button.enabled ? 1 : 0.6
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 50
        radius: 25
        color: button.backgroundColor
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.5
    }
    FocusRing { shown: button.visualFocus; cornerRadius: 25 }
}
