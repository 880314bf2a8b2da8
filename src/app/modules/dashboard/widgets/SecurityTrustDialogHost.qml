pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Dashboard

// Draws the security trust dialog that the SecurityTrustDialog service asks for: the detected
// products, the directories to trust with copy buttons, four guides, "跳过" and "重试".
Item {
    id: host
    required property SecurityTrustDialog service
    readonly property shownTrustDialog current: service.current
    readonly property bool requested: current.id !== 0
    anchors.fill: parent

    onRequestedChanged: if (requested) dialog.open(); else dialog.close()

    Dialog {
        id: dialog
        objectName: "securityTrustDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 40 : 480, 520)
        modal: true
        Overlay.modal: Rectangle { color: AppTheme.modalDim }
        focus: true
        closePolicy: Popup.NoAutoClose
        padding: 20
        // The keyboard starts on "重试", the default: Enter retries.
        onOpened: {
            retryButton.forceActiveFocus(Qt.TabFocusReason)
            retryButton.focusReason = Qt.TabFocusReason
        }

        header: RowLayout {
            spacing: 8
            Item { width: 12 }
            AppIcon { icon: AppIcons.security; size: 24; color: "#FF9800" }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 8
                text: qsTr("程序被安全软件拦截")
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.text
            }
        }

        ScrollView {
            anchors.fill: parent
            implicitHeight: Math.min(body.implicitHeight, 500)
            contentWidth: availableWidth
            ColumnLayout {
                id: body
                width: dialog.availableWidth
                spacing: 12
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: warningRow.implicitHeight + 24
                    radius: 8
                    color: "#FFF3E0"
                    border.color: "#FF9800"
                    RowLayout {
                        id: warningRow
                        anchors.fill: parent
                        anchors.margins: 12
                        AppIcon { icon: AppIcons.warning; size: 20; color: "#FF9800" }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: qsTr("检测到代理程序无法正常启动，可能被安全软件拦截。")
                            // On its light amber box in both themes.
                            color: AppTheme.cardText
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "detectedTitle"
                    visible: host.requested && host.current.detected.length > 0
                    text: qsTr("检测到的安全软件：")
                    font.bold: true
                    color: AppTheme.text
                }
                Flow {
                    Layout.fillWidth: true
                    visible: host.requested && host.current.detected.length > 0
                    spacing: 8
                    Repeater {
                        model: host.requested ? host.current.detected : []
                        delegate: Rectangle {
                            id: chip
                            required property string modelData
                            objectName: "detectedChip"
                            implicitWidth: chipText.implicitWidth + 24
                            implicitHeight: 28
                            radius: 14
                            color: "#FFEBEE"
                            Text { textFormat: Text.PlainText; id: chipText; anchors.centerIn: parent; text: chip.modelData; color: "#C62828" }
                        }
                    }
                }
                Text { textFormat: Text.PlainText; text: qsTr("解决方案："); font.bold: true; color: AppTheme.text }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("请将以下目录添加到您的安全软件白名单（信任列表）中：")
                    color: AppTheme.text
                }
                Repeater {
                    model: host.requested ? host.current.directories : []
                    delegate: Rectangle {
                        id: directory
                        required property string modelData
                        Layout.fillWidth: true
                        implicitHeight: dirRow.implicitHeight + 16
                        radius: 8
                        color: AppTheme.fieldFill
                        RowLayout {
                            id: dirRow
                            anchors.fill: parent
                            anchors.margins: 8
                            AppIcon { icon: AppIcons.folder; size: 20; color: "#FFA000" }
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: directory.modelData
                                font.family: AppTheme.fixedFont
                                elide: Text.ElideMiddle
                                color: AppTheme.text
                            }
                            ToolButton {
                                id: copyDirectoryButton
                                objectName: "copyDirectoryButton"
                                Accessible.name: qsTr("复制路径")
                                ToolTip.text: qsTr("复制路径")
                                ToolTip.visible: hovered
                                contentItem: AppIcon { icon: AppIcons.contentCopy; size: 18; color: AppTheme.subtleText }
                                onClicked: host.service.copyPath(directory.modelData)
                                FocusRing { shown: copyDirectoryButton.visualFocus; cornerRadius: width / 2 }
                            }
                        }
                    }
                }
                Column {
                    id: guides
                    Layout.fillWidth: true
                    spacing: 8
                    property bool expanded: false
                    // The tap area lies over the row, outside its layout.
                    Item {
                        id: guidesToggle
                        width: parent.width
                        height: guidesRow.implicitHeight
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("各安全软件设置指导")
                        Accessible.description: guides.expanded ? qsTr("已展开") : qsTr("已收起")
                        Accessible.focusable: true
                        Accessible.onPressAction: guides.expanded = !guides.expanded
                        activeFocusOnTab: true
                        Keys.onSpacePressed: guides.expanded = !guides.expanded
                        Keys.onReturnPressed: guides.expanded = !guides.expanded
                        Keys.onEnterPressed: guides.expanded = !guides.expanded
                        FocusRing { shown: guidesToggle.activeFocus }
                        RowLayout {
                            id: guidesRow
                            anchors.fill: parent
                            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: qsTr("各安全软件设置指导"); font.bold: true; color: AppTheme.text }
                            AppIcon { icon: AppIcons.expandMore; size: 20; color: AppTheme.subtleText; rotation: guides.expanded ? 180 : 0 }
                        }
                        MouseArea {
                            objectName: "trustGuidesToggle"
                            anchors.fill: parent
                            onClicked: guides.expanded = !guides.expanded
                        }
                    }
                    Repeater {
                        model: parent.expanded ? [
                            { name: qsTr("360安全卫士"), steps: qsTr("打开360安全卫士 → 木马防火墙 → 信任与阻止 → 信任列表 → 添加信任目录") },
                            { name: "Windows Defender", steps: qsTr("打开Windows安全中心 → 病毒和威胁防护 → 病毒和威胁防护设置 → 排除项 → 添加排除项 → 文件夹") },
                            { name: qsTr("腾讯电脑管家"), steps: qsTr("打开电脑管家 → 病毒查杀 → 实时防护 → 信任区 → 添加信任目录") },
                            { name: qsTr("金山毒霸"), steps: qsTr("打开金山毒霸 → 百宝箱 → 系统辅助 → 信任管理 → 添加信任目录") }
                        ] : []
                        delegate: Column {
                            id: guide
                            required property var modelData
                            width: parent.width
                            Text { textFormat: Text.PlainText; text: guide.modelData.name; font.bold: true; color: "#1976D2" }
                            Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: guide.modelData.steps; color: AppTheme.text; font.pixelSize: 12 }
                        }
                    }
                }
            }
        }

        // Drawn by hand: the style's elevated background and raised buttons need a shader
        // layer, which the software renderer leaves out.
        background: Rectangle {
            radius: 16
            color: AppTheme.surface
        }

        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                id: skipButton
                objectName: "trustSkipButton"
                Layout.bottomMargin: 16
                text: qsTr("跳过")
                flat: true
                Accessible.name: qsTr("跳过")
                contentItem: Text { textFormat: Text.PlainText; text: qsTr("跳过"); font.pixelSize: 14; font.weight: Font.Medium; color: AppTheme.primary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { implicitWidth: 72; implicitHeight: 36; radius: 4; color: skipButton.down ? Qt.rgba(0, 0, 0, 0.08) : "transparent" }
                onClicked: host.service.choose(host.current.id, false)
                FocusRing { shown: skipButton.visualFocus }
            }
            Button {
                id: retryButton
                objectName: "trustRetryButton"
                Layout.bottomMargin: 16
                Layout.rightMargin: 20
                text: qsTr("重试")
                Accessible.name: qsTr("重试")
                Accessible.defaultButton: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Text { textFormat: Text.PlainText; text: qsTr("重试"); font.pixelSize: 14; font.weight: Font.Medium; color: "white"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { implicitWidth: 72; implicitHeight: 36; radius: 4; color: retryButton.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary }
                onClicked: host.service.choose(host.current.id, true)
                FocusRing { shown: retryButton.visualFocus }
            }
        }
    }
}
