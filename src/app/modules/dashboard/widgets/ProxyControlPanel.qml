pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// Mode choice and the two switches; each control shows the controller's value, so a failed
// switch flips back by itself.
ColumnLayout {
    id: root
    property string mode: "Rule"
    property bool systemProxy: false
    property bool tun: false
    spacing: 20

    signal modeRequested(string mode)
    signal systemProxyRequested(bool on)
    signal tunRequested(bool on)

    Text { textFormat: Text.PlainText; text: qsTr("代理控制"); font.pixelSize: 18; font.bold: true; color: AppTheme.text }

    RowLayout {
        Layout.fillWidth: true
        spacing: 20
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 15
            Text { textFormat: Text.PlainText; text: qsTr("代理模式"); font.pixelSize: 16; font.weight: Font.Medium; color: AppTheme.text }
            Repeater {
                model: [
                    { value: "Rule", title: qsTr("规则模式"), description: qsTr("根据规则智能分流") },
                    { value: "Global", title: qsTr("全局模式"), description: qsTr("所有流量走代理") },
                    { value: "Direct", title: qsTr("直连模式"), description: qsTr("不使用代理") }
                ]
                delegate: RowLayout {
                    id: option
                    required property var modelData
                    objectName: "modeOption" + modelData.value
                    spacing: 4
                    RadioButton {
                        id: radio
                        objectName: "modeRadio" + option.modelData.value
                        Accessible.name: option.modelData.title
                        checked: root.mode === option.modelData.value
                        padding: 0
                        onClicked: {
                            checked = Qt.binding(() => root.mode === option.modelData.value)
                            root.modeRequested(option.modelData.value)
                        }
                        FocusRing { shown: radio.visualFocus; cornerRadius: width / 2 }
                    }
                    // The tap area lies over the texts, outside the column's layout.
                    Item {
                        Layout.fillWidth: true
                        implicitWidth: optionTexts.implicitWidth
                        implicitHeight: optionTexts.implicitHeight
                        Column {
                            id: optionTexts
                            Text { textFormat: Text.PlainText; text: option.modelData.title; font.pixelSize: 16; color: AppTheme.text }
                            Text {
                                textFormat: Text.PlainText
                                text: option.modelData.description
                                font.pixelSize: 12
                                color: Qt.rgba(AppTheme.text.r, AppTheme.text.g, AppTheme.text.b, 0.6)
                            }
                        }
                        MouseArea {
                            objectName: "modeText" + option.modelData.value
                            anchors.fill: parent
                            onClicked: root.modeRequested(option.modelData.value)
                        }
                    }
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 15
            Text { textFormat: Text.PlainText; text: qsTr("系统设置"); font.pixelSize: 16; font.weight: Font.Medium; color: AppTheme.text }
            Repeater {
                model: [
                    { key: "systemProxy", title: qsTr("系统代理") },
                    { key: "tun", title: qsTr("TUN模式") }
                ]
                delegate: ColumnLayout {
                    id: setting
                    required property var modelData
                    readonly property bool on: modelData.key === "tun" ? root.tun : root.systemProxy
                    Layout.fillWidth: true
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: setting.modelData.title; font.pixelSize: 14; color: AppTheme.text }
                        Switch {
                            id: toggle
                            objectName: setting.modelData.key + "Switch"
                            Accessible.name: setting.modelData.title
                            Accessible.description: setting.on ? qsTr("已启用") : qsTr("已禁用")
                            checked: setting.on
                            // Drawn by hand: the style's handle needs a shader layer, which the
                            // software renderer leaves out.
                            indicator: Rectangle {
                                implicitWidth: 40
                                implicitHeight: 20
                                x: toggle.leftPadding
                                y: (toggle.height - height) / 2
                                radius: 10
                                color: toggle.checked ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.5) : "#BDBDBD"
                                Rectangle {
                                    width: 24
                                    height: 24
                                    radius: 12
                                    y: -2
                                    x: toggle.checked ? parent.width - width + 2 : -2
                                    color: toggle.checked ? AppTheme.primary : "#FAFAFA"
                                    border.width: 1
                                    border.color: toggle.checked ? AppTheme.primary : "#9E9E9E"
                                }
                            }
                            onToggled: {
                                const wanted = checked
                                checked = Qt.binding(() => setting.on)
                                if (setting.modelData.key === "tun") {
                                    root.tunRequested(wanted)
                                } else {
                                    root.systemProxyRequested(wanted)
                                }
                            }
                            FocusRing { shown: toggle.visualFocus }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: setting.on ? qsTr("已启用") : qsTr("已禁用")
                        font.pixelSize: 12
                        color: AppTheme.subtleText
                    }
                }
            }
        }
    }
}
