pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Settings

// Shows the advanced dialog the settings controller opened: the basic, DNS and TUN tabs over
// the dialog's state, "取消" and "确定". Every value lives in the state object; this only draws
// it and hands the user's changes back.
Popup {
    id: popup
    objectName: "advancedSettingsDialog"
    property AdvancedSettingsDialog dialogState: null
    readonly property color blue: AppTheme.dialogAccent

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width - 32 : 400
    height: 500
    modal: true
    Overlay.modal: Rectangle { color: AppTheme.modalDim }
    focus: true
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onDialogStateChanged: if (dialogState) open(); else close()
    // A screen built again while the controller still has the dialog open shows it at once.
    Component.onCompleted: if (dialogState) open()
    // Any way out but "确定" drops the DNS and TUN edits.
    onClosed: if (dialogState && dialogState.controller) dialogState.controller.closeAdvancedSettings()
    // The keyboard starts on "确定", the default: Enter saves, Escape cancels.
    onOpened: {
        saveButton.forceActiveFocus(Qt.TabFocusReason)
        saveButton.focusReason = Qt.TabFocusReason
    }

    background: Rectangle {
        radius: 16
        color: AppTheme.surface
    }

    component Caption: ColumnLayout {
        property string title
        property string description
        Layout.fillWidth: true
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: parent.title
            font.pixelSize: 16
            font.weight: Font.Medium
            color: AppTheme.text
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: parent.description
            font.pixelSize: 12
            color: AppTheme.subtleText
            wrapMode: Text.Wrap
        }
    }

    component SwitchRow: RowLayout {
        id: switchRow
        property string title
        property string description
        property alias checked: toggle.checked
        property alias switchName: toggle.objectName
        signal toggled(bool on)
        Layout.fillWidth: true
        spacing: 8
        Caption { title: switchRow.title; description: switchRow.description }
        SettingSwitch {
            id: toggle
            Accessible.name: switchRow.title
            Accessible.description: switchRow.description
            onToggled: switchRow.toggled(checked)
        }
    }

    component InputBox: TextField {
        // What the box holds, for a screen reader: its caption's title.
        property string caption
        Accessible.name: caption
        Layout.fillWidth: true
        selectByMouse: true
        color: "#212121"
        placeholderTextColor: "#9E9E9E"
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        background: Rectangle {
            radius: 4
            color: "white"
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? AppTheme.dialogAccent : "#BDBDBD"
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("Mihomo 高级配置")
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.text
            }
            ToolButton {
                id: closeButton
                objectName: "advancedCloseButton"
                Accessible.name: qsTr("关闭")
                contentItem: AppIcon { icon: AppIcons.close; size: 22; color: AppTheme.subtleText }
                onClicked: popup.close()
                FocusRing { shown: closeButton.visualFocus; cornerRadius: width / 2 }
            }
        }
        Item { implicitHeight: 16 }

        TabBar {
            id: tabs
            objectName: "advancedTabs"
            Layout.fillWidth: true
            currentIndex: popup.dialogState ? popup.dialogState.tab : 0
            onCurrentIndexChanged: if (popup.dialogState) popup.dialogState.tab = currentIndex
            Material.accent: popup.blue
            background: Rectangle { color: AppTheme.surface }
            Repeater {
                model: [qsTr("基础设置"), qsTr("DNS设置"), qsTr("TUN设置")]
                TabButton {
                    id: tab
                    required property string modelData
                    required property int index
                    objectName: "advancedTab" + index
                    Accessible.name: modelData
                    FocusRing { shown: tab.visualFocus }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: tab.modelData
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tabs.currentIndex === tab.index ? popup.blue : "#9E9E9E"
                    }
                }
            }
        }

        StackLayout {
            id: pages
            objectName: "advancedPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // Basic: the controller's mixed port, log level and LAN flag.
            ScrollView {
                id: basicPage
                objectName: "basicPage"
                contentWidth: availableWidth
                // The column sits 16 in from every edge: the scroll range includes the margins.
                contentHeight: basicColumn.implicitHeight + 32
                clip: true
                ColumnLayout {
                    id: basicColumn
                    width: basicPage.availableWidth - 32
                    x: 16
                    y: 16
                    spacing: 24
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Caption { title: qsTr("Mixed 端口"); description: qsTr("HTTP 和 SOCKS5 混合端口") }
                        InputBox {
                            objectName: "mixedPortField"
                            caption: qsTr("Mixed 端口")
                            inputMethodHints: Qt.ImhDigitsOnly
                            text: popup.dialogState ? popup.dialogState.controller.mixedPortText : ""
                            onTextEdited: popup.dialogState.controller.mixedPortText = text
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Caption { title: qsTr("日志级别"); description: qsTr("设置 Mihomo 的日志输出级别") }
                        ComboBox {
                            id: logLevelBox
                            objectName: "logLevelBox"
                            Accessible.name: qsTr("日志级别")
                            model: ["info", "warning", "error", "debug", "silent"]
                            currentIndex: popup.dialogState ? Math.max(0, model.indexOf(popup.dialogState.openedLogLevel)) : 0
                            onActivated: popup.dialogState.chooseLogLevel(currentText)
                            FocusRing { shown: logLevelBox.visualFocus }
                        }
                    }
                    SwitchRow {
                        title: qsTr("允许局域网访问")
                        description: qsTr("允许其他设备通过局域网连接到代理")
                        switchName: "allowLanSwitch"
                        checked: popup.dialogState ? popup.dialogState.openedAllowLan : false
                        onToggled: (on) => popup.dialogState.chooseAllowLan(on)
                    }
                }
            }

            ScrollView {
                id: dnsPage
                objectName: "dnsPage"
                contentWidth: availableWidth
                // The column sits 16 in from every edge: the scroll range includes the margins.
                contentHeight: dnsColumn.implicitHeight + 32
                clip: true
                ColumnLayout {
                    id: dnsColumn
                    width: dnsPage.availableWidth - 32
                    x: 16
                    y: 16
                    spacing: 24
                    SwitchRow {
                        title: qsTr("启用DNS")
                        description: qsTr("启用内置DNS解析服务")
                        switchName: "dnsEnabledSwitch"
                        checked: popup.dialogState ? popup.dialogState.dnsEnabled : false
                        onToggled: (on) => popup.dialogState.dnsEnabled = on
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Caption { title: qsTr("DNS增强模式"); description: qsTr("选择DNS工作模式") }
                        ComboBox {
                            id: enhancedModeBox
                            objectName: "enhancedModeBox"
                            Accessible.name: qsTr("DNS增强模式")
                            // Wider where a translation's choice needs it (the shown field keeps 12 to its left).
                            implicitWidth: Math.max(180, enhancedModeText.advanceWidth + 24 + leftPadding + rightPadding)
                            TextMetrics { id: enhancedModeText; font: enhancedModeBox.font; text: enhancedModeBox.displayText }
                            textRole: "text"
                            valueRole: "value"
                            model: [
                                { value: "fake-ip", text: qsTr("Fake-IP（推荐）") },
                                { value: "redir-host", text: "Redir-Host" }
                            ]
                            currentIndex: popup.dialogState ? indexOfValue(popup.dialogState.enhancedMode) : -1
                            onActivated: popup.dialogState.enhancedMode = currentValue
                            FocusRing { shown: enhancedModeBox.visualFocus }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Caption { title: qsTr("DNS服务器"); description: qsTr("多个DNS服务器使用逗号分隔") }
                        InputBox {
                            objectName: "dnsServersField"
                            caption: qsTr("DNS服务器")
                            placeholderText: qsTr("例如: 1.1.1.1,8.8.8.8")
                            text: popup.dialogState ? popup.dialogState.dnsServersText : ""
                            onTextEdited: popup.dialogState.dnsServersText = text
                        }
                    }
                }
            }

            ScrollView {
                id: tunPage
                objectName: "tunPage"
                contentWidth: availableWidth
                // The column sits 16 in from every edge: the scroll range includes the margins.
                contentHeight: tunColumn.implicitHeight + 32
                clip: true
                ColumnLayout {
                    id: tunColumn
                    width: tunPage.availableWidth - 32
                    x: 16
                    y: 16
                    spacing: 24
                    Rectangle {
                        objectName: "tunInfoBox"
                        Layout.fillWidth: true
                        implicitHeight: info.implicitHeight + 24
                        radius: 8
                        color: "#E3F2FD"
                        border.width: 1
                        border.color: "#90CAF9"
                        RowLayout {
                            id: info
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8
                            AppIcon { Layout.alignment: Qt.AlignTop; icon: AppIcons.info; size: 20; color: "#1976D2" }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Text { textFormat: Text.PlainText; text: qsTr("当前操作系统: windows"); font.bold: true; color: "#0D47A1" }
                                Text { textFormat: Text.PlainText; text: qsTr("推荐栈: gvisor"); color: "#0D47A1" }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: qsTr("Windows系统推荐使用gvisor栈，macOS/Linux推荐使用system栈")
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                    color: "#1565C0"
                                }
                            }
                        }
                    }
                    SwitchRow {
                        title: qsTr("启用TUN模式")
                        description: qsTr("启用TUN网卡模式实现全局透明代理")
                        switchName: "tunEnabledSwitch"
                        checked: popup.dialogState ? popup.dialogState.tunEnabled : false
                        onToggled: (on) => popup.dialogState.tunEnabled = on
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Caption {
                            title: qsTr("TUN栈")
                            description: qsTr("选择TUN设备使用的网络栈（Windows系统推荐gvisor，macOS/Linux推荐system）")
                        }
                        ComboBox {
                            id: stackBox
                            objectName: "tunStackBox"
                            Accessible.name: qsTr("TUN栈")
                            // Wider where a translation's choice needs it.
                            implicitWidth: Math.max(200, implicitContentWidth + leftPadding + rightPadding)
                            textRole: "text"
                            valueRole: "value"
                            model: [
                                { value: "system", text: qsTr("系统（推荐）"), recommended: false },
                                { value: "gvisor", text: "Gvisor", recommended: true }
                            ]
                            currentIndex: popup.dialogState ? indexOfValue(popup.dialogState.tunStack) : -1
                            onActivated: popup.dialogState.tunStack = currentValue
                            FocusRing { shown: stackBox.visualFocus }
                            contentItem: Row {
                                leftPadding: 12
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: stackBox.displayText
                                    font.pixelSize: 14
                                    color: AppTheme.text
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: stackBox.currentIndex === 1
                                    text: qsTr(" (推荐)")
                                    font.pixelSize: 12
                                    font.bold: true
                                    color: "#43A047"
                                }
                            }
                            delegate: ItemDelegate {
                                id: choice
                                required property var modelData
                                required property int index
                                width: stackBox.width
                                contentItem: Row {
                                    Text { textFormat: Text.PlainText; text: choice.modelData.text; font.pixelSize: 14; color: AppTheme.text }
                                    Text {
                                        textFormat: Text.PlainText
                                        visible: choice.modelData.recommended
                                        text: qsTr(" (推荐)")
                                        font.pixelSize: 12
                                        font.bold: true
                                        color: "#43A047"
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                                highlighted: stackBox.highlightedIndex === choice.index
                            }
                        }
                    }
                    SwitchRow {
                        title: qsTr("自动设置路由")
                        description: qsTr("自动配置系统路由表")
                        switchName: "autoRouteSwitch"
                        checked: popup.dialogState ? popup.dialogState.autoRoute : false
                        onToggled: (on) => popup.dialogState.autoRoute = on
                    }
                    SwitchRow {
                        title: qsTr("自动检测接口")
                        description: qsTr("自动检测和使用默认网络接口")
                        switchName: "autoDetectInterfaceSwitch"
                        checked: popup.dialogState ? popup.dialogState.autoDetectInterface : false
                        onToggled: (on) => popup.dialogState.autoDetectInterface = on
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Caption {
                            title: qsTr("IPv4路由排除地址")
                            description: qsTr("设置不通过TUN路由的IPv4地址段，多个地址段用逗号分隔（默认：1.0.0.0/8,2.0.0.0/7）")
                        }
                        InputBox {
                            objectName: "excludeAddressField"
                            caption: qsTr("IPv4路由排除地址")
                            placeholderText: "1.0.0.0/8,2.0.0.0/7"
                            text: popup.dialogState ? popup.dialogState.excludeAddressText : ""
                            onTextEdited: popup.dialogState.excludeAddressText = text
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                topInset: 0
                bottomInset: 0
                objectName: "advancedCancelButton"
                flat: true
                Accessible.name: qsTr("取消")
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: qsTr("取消")
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: popup.blue
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 72
                    implicitHeight: 36
                    radius: 4
                    color: cancelButton.down ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                }
                onClicked: popup.close()
                FocusRing { shown: cancelButton.visualFocus }
            }
            Button {
                id: saveButton
                topInset: 0
                bottomInset: 0
                objectName: "advancedSaveButton"
                Accessible.name: qsTr("确定")
                Accessible.defaultButton: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: qsTr("确定")
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 72
                    implicitHeight: 36
                    radius: 4
                    color: saveButton.down ? Qt.darker(popup.blue, 1.15) : popup.blue
                }
                onClicked: if (popup.dialogState) popup.dialogState.save()
                FocusRing { shown: saveButton.visualFocus }
            }
        }
    }
}
