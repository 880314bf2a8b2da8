import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// Draws the current transient notification at the top of the window. It takes no input:
// presses go through to the screen below.
Item {
    id: host
    objectName: "notificationHost"
    readonly property shownNotification note: NotificationService.current
    readonly property bool showing: note.id !== 0

    anchors.top: parent.top
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.topMargin: 48
    anchors.leftMargin: 16
    anchors.rightMargin: 16
    height: card.height
    enabled: false
    z: 1000

    Rectangle {
        id: card
        width: parent.width
        height: content.implicitHeight + 24
        radius: 12
        color: host.note.backgroundColor ? host.note.backgroundColor : (AppTheme.dark ? "#424242" : "#323232")
        opacity: host.showing ? 0.95 : 0
        y: host.showing ? 0 : -20
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Behavior on y { NumberAnimation { duration: 200 } }

        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 12
            spacing: 12
            BusyIndicator {
                visible: host.note.showProgressIndicator
                running: visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "notificationTitle"
                    Layout.fillWidth: true
                    text: host.note.title
                    font.pixelSize: 15
                    font.bold: true
                    color: host.note.textColor ? host.note.textColor : "#FFFFFF"
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "notificationMessage"
                    Layout.fillWidth: true
                    text: host.note.message
                    font.pixelSize: 14
                    color: host.note.textColor ? host.note.textColor : "#FFFFFF"
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
