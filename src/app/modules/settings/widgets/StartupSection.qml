import QtQuick
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The start-with-the-system card: one switch, showing what the system's own entry says.
Rectangle {
    id: card
    // The system starts the program at sign-in.
    property bool startsWithSystem: false
    // The user moved the switch to `on`.
    signal toggleRequested(bool on)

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

        AppIcon { icon: AppIcons.powerSettings; size: 24; color: AppTheme.primary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: qsTr("开机自动启动")
                font.pixelSize: 16
                font.weight: Font.Medium
                color: AppTheme.text
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("登录系统后在托盘中运行，不打开窗口")
                font.pixelSize: 13
                color: AppTheme.subtleText
                wrapMode: Text.Wrap
            }
        }
        SettingSwitch {
            id: toggle
            objectName: "startWithSystemSwitch"
            Accessible.name: qsTr("开机自动启动")
            Accessible.description: qsTr("登录系统后在托盘中运行，不打开窗口")
            checked: card.startsWithSystem
            onToggled: {
                card.toggleRequested(checked)
                // The system's entry decides, also when writing it failed.
                checked = Qt.binding(() => card.startsWithSystem)
            }
        }
    }
}
