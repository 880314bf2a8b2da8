import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The logs card: what the program and its core wrote, opened in the log viewer. Named "运行日志"
// apart from the home screen's "日志" tab, which lists the core's connections.
Rectangle {
    id: card
    signal openRequested()

    implicitHeight: row.implicitHeight + 32
    radius: 8
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.lightGrey

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        AppIcon { icon: AppIcons.description; size: 24; color: AppTheme.primary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: qsTr("运行日志")
                font.pixelSize: 16
                font.weight: Font.Medium
                color: AppTheme.text
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("应用、网络请求与内核写下的日志文件")
                font.pixelSize: 13
                color: AppTheme.subtleText
                wrapMode: Text.Wrap
            }
        }
        Button {
            id: open
            topInset: 0
            bottomInset: 0
            objectName: "openLogsButton"
            Accessible.name: qsTr("查看运行日志")
            leftPadding: 14
            rightPadding: 14
            contentItem: Text {
                textFormat: Text.PlainText
                text: qsTr("查看")
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 32
                radius: 4
                color: open.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
            }
            onClicked: card.openRequested()
            FocusRing { shown: open.visualFocus }
        }
    }
}
