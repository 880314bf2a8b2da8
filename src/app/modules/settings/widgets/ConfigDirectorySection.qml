pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The data-directory card: where the program keeps its files, with buttons to open the
// directory and to copy its path.
Rectangle {
    id: card
    property string basePath
    // What the directory holds that the user may look for.
    readonly property var directories: [
        { icon: AppIcons.settings, name: "configs", description: qsTr("配置文件目录") }
    ]

    signal openRequested()
    signal copyRequested()

    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.lightGrey

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 8
            AppIcon { icon: AppIcons.folder; size: 20; color: AppTheme.primary }
            Text {
                textFormat: Text.PlainText
                text: qsTr("应用数据目录")
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.text
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight + 24
            radius: 8
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.lightGrey

            ColumnLayout {
                id: box
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                RowLayout {
                    spacing: 6
                    AppIcon { icon: AppIcons.info; size: 16; color: AppTheme.primary }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("应用数据目录：")
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: AppTheme.text
                    }
                }
                TextEdit {
                    textFormat: TextEdit.PlainText
                    objectName: "basePathText"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("应用数据目录")
                    Accessible.readOnly: true
                    Layout.fillWidth: true
                    text: card.basePath
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: AppTheme.fixedFont
                    font.pixelSize: 13
                    color: AppTheme.text
                }
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("此目录包含应用的所有数据文件：")
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: AppTheme.subtleText
                }
                Repeater {
                    model: card.directories
                    delegate: RowLayout {
                        id: entry
                        required property var modelData
                        spacing: 6
                        AppIcon { icon: entry.modelData.icon; size: 16; color: AppTheme.primary }
                        Text {
                            textFormat: Text.PlainText
                            text: entry.modelData.name
                            font.family: AppTheme.fixedFont
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: AppTheme.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: "- " + entry.modelData.description
                            font.pixelSize: 11
                            color: AppTheme.subtleText
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Button {
                id: openButton
                topInset: 0
                bottomInset: 0
                objectName: "openDirectoryButton"
                Layout.fillWidth: true
                Accessible.name: qsTr("打开数据目录")
                contentItem: Row {
                    spacing: 6
                    leftPadding: (openButton.availableWidth - implicitWidth) / 2
                    AppIcon { icon: AppIcons.launch; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("打开数据目录")
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: AppTheme.buttonRadius
                    color: openButton.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
                }
                onClicked: card.openRequested()
                FocusRing { shown: openButton.visualFocus }
            }
            Button {
                id: copyButton
                topInset: 0
                bottomInset: 0
                objectName: "copyPathButton"
                Accessible.name: qsTr("复制路径")
                leftPadding: 16
                rightPadding: 16
                contentItem: Row {
                    spacing: 6
                    AppIcon { icon: AppIcons.contentCopy; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("复制路径")
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: AppTheme.buttonRadius
                    color: copyButton.down ? Qt.darker(AppTheme.accent, 1.15) : AppTheme.accent
                }
                onClicked: card.copyRequested()
                FocusRing { shown: copyButton.visualFocus }
            }
        }
    }
}
