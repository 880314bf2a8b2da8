import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Settings

// Asked for when the file manager could not be started: the data directory's path to open by
// hand, with a copy button.
Popup {
    id: popup
    objectName: "manualPathDialog"
    required property SettingsController controller
    readonly property string path: controller.manualPathDialog.path

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 440)
    modal: true
    Overlay.modal: Rectangle { color: AppTheme.modalDim }
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onPathChanged: if (path !== "") open(); else close()
    // A screen built again while the controller still has the dialog open shows it at once.
    Component.onCompleted: if (path !== "") open()
    onClosed: if (controller) controller.closeManualPathDialog()
    // The keyboard starts on "确定", the default: Enter and Escape both close.
    onOpened: {
        okButton.forceActiveFocus(Qt.TabFocusReason)
        okButton.focusReason = Qt.TabFocusReason
    }

    background: Rectangle {
        radius: 16
        color: AppTheme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Text {
            textFormat: Text.PlainText
            objectName: "manualPathTitle"
            Layout.fillWidth: true
            text: qsTr("打开目录失败")
            font.pixelSize: 18
            font.bold: true
            color: AppTheme.text
        }
        Item { implicitHeight: 16 }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: qsTr("无法自动打开应用数据目录，请手动打开以下路径：")
            font.pixelSize: 15
            wrapMode: Text.Wrap
            color: AppTheme.text
        }
        Item { implicitHeight: 16 }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight + 24
            radius: 8
            color: "#F5F5F5"
            border.width: 1
            border.color: "#E0E0E0"
            ColumnLayout {
                id: box
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Text { textFormat: Text.PlainText; text: qsTr("应用数据目录路径："); font.bold: true; color: "#212121" }
                TextEdit {
                    textFormat: TextEdit.PlainText
                    objectName: "manualPathText"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("应用数据目录路径")
                    Accessible.readOnly: true
                    Layout.fillWidth: true
                    text: popup.path
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: AppTheme.fixedFont
                    color: "#212121"
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: qsTr("此目录包含：\n• configs - 配置文件\n• logs - 日志文件\n• temp - 临时文件\n• mihomo - 核心文件")
                    font.pixelSize: 12
                    color: "#757575"
                    wrapMode: Text.Wrap
                }
            }
        }
        Item { implicitHeight: 20 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                id: copyButton
                topInset: 0
                bottomInset: 0
                objectName: "manualPathCopyButton"
                flat: true
                Accessible.name: qsTr("复制路径")
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: qsTr("复制路径")
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: AppTheme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 80
                    implicitHeight: 36
                    radius: 4
                    color: copyButton.down ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                }
                onClicked: if (popup.controller) popup.controller.copyManualPath()
                FocusRing { shown: copyButton.visualFocus }
            }
            Button {
                id: okButton
                topInset: 0
                bottomInset: 0
                objectName: "manualPathOkButton"
                flat: true
                Accessible.name: qsTr("确定")
                Accessible.defaultButton: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: qsTr("确定")
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: AppTheme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 36
                    radius: 4
                    color: okButton.down ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                }
                onClicked: popup.close()
                FocusRing { shown: okButton.visualFocus }
            }
        }
    }
}
