pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The core-settings card: basic, DNS and TUN rows, each opening the advanced dialog on its tab.
Rectangle {
    id: card
    // Asks for the advanced dialog on a tab: 0 basic, 1 DNS, 2 TUN.
    signal openRequested(int tab)

    implicitHeight: content.implicitHeight + 32
    radius: 8
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.lightGrey

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        RowLayout {
            spacing: 8
            AppIcon { icon: AppIcons.router; size: 24; color: AppTheme.primary }
            Text {
                textFormat: Text.PlainText
                text: qsTr("高级配置")
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.text
            }
        }
        Item { implicitHeight: 24 }

        Repeater {
            model: [
                { title: qsTr("基本配置"), description: qsTr("配置端口、日志级别等基本设置"), hide: false },
                { title: qsTr("DNS 配置"), description: qsTr("配置DNS解析服务器及相关设置"), hide: true },
                { title: qsTr("TUN 配置"), description: qsTr("配置TUN虚拟网卡相关设置"), hide: true }
            ]
            delegate: ColumnLayout {
                id: entry
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 0
                Rectangle {
                    visible: entry.index > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    implicitHeight: 1
                    color: AppTheme.lightGrey
                }
                SettingRow {
                    objectName: "settingRow" + entry.index
                    Layout.fillWidth: true
                    title: entry.modelData.title
                    description: entry.modelData.description
                    hideButton: entry.modelData.hide
                    onSetRequested: card.openRequested(entry.index)
                }
            }
        }
    }
}
