import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// One row of the core-settings card: a title with its description, an optional "隐藏" and
// "设置", which opens the advanced dialog on the row's tab.
RowLayout {
    id: row
    property string title
    property string description
    property bool hideButton: false
    spacing: 8

    signal setRequested()

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: row.title
            font.pixelSize: 16
            font.weight: Font.Medium
            color: AppTheme.text
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.description
            font.pixelSize: 13
            color: AppTheme.subtleText
            wrapMode: Text.Wrap
        }
    }
    // Kept for the layout the card was designed with; it does nothing.
    Button {
        id: hide
        topInset: 0
        bottomInset: 0
        objectName: "hideButton"
        padding: 0
        visible: row.hideButton
        flat: true
        Accessible.name: qsTr("隐藏")
        contentItem: Text {
            textFormat: Text.PlainText
            text: qsTr("隐藏")
            color: "#F44336"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitWidth: 56
            implicitHeight: 32
            radius: 4
            color: hide.down ? Qt.rgba(0.96, 0.26, 0.21, 0.12) : "transparent"
        }
        FocusRing { shown: hide.visualFocus }
    }
    Button {
        id: set
        topInset: 0
        bottomInset: 0
        objectName: "setButton"
        padding: 0
        Accessible.name: qsTr("设置%1").arg(row.title)
        contentItem: Text {
            textFormat: Text.PlainText
            text: qsTr("设置")
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            // A longer label (a translation) widens the button.
            implicitWidth: Math.max(56, set.implicitContentWidth + 16)
            implicitHeight: 32
            radius: 4
            color: set.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
        }
        onClicked: row.setRequested()
        FocusRing { shown: set.visualFocus }
    }
}
