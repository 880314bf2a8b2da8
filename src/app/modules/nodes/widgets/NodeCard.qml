import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// One node: its name, kind and labels on the left; the latency status and, while the core
// runs, a "测试" control on the right. A press anywhere selects the node.
Item {
    id: card
    // The model's roles.
    required property int index
    required property string name
    required property string kindText
    required property string labels
    required property bool selected
    required property string statusText
    required property string statusColor
    required property string testIconColor
    property bool coreRunning: false
    signal pressed()
    signal testPressed()

    // A keyboard stop of its own: Space or Enter selects it; its name and description read the
    // node, its kind and its latency.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: card.name.length > 0 ? card.name : qsTr("未命名节点")
    Accessible.description: card.kindText + (card.statusText.length > 0 ? qsTr("，%1").arg(card.statusText) : "")
    Accessible.selected: card.selected
    Accessible.focusable: true
    Accessible.onPressAction: card.pressed()
    Keys.onSpacePressed: card.pressed()
    Keys.onReturnPressed: card.pressed()
    Keys.onEnterPressed: card.pressed()

    // The card's own padding: the same 12 above and below its content as at its sides, so the
    // kind badge and "测试" keep clear of the bottom edge and the selection border.
    readonly property int padding: 12
    implicitHeight: body.implicitHeight + 2 * padding + face.anchors.topMargin + face.anchors.bottomMargin

    // A faint shadow under the card; elevation 2 when selected, 1 otherwise.
    Rectangle {
        x: face.x
        y: face.y + (card.selected ? 2 : 1)
        width: face.width
        height: face.height
        radius: face.radius
        color: "#1F000000"
    }

    Rectangle {
        id: face
        objectName: "nodeCardFace"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        radius: 10
        color: AppTheme.surface
        border.width: card.selected ? 1.5 : 0
        border.color: AppTheme.primary
        clip: true

        Ripple {
            anchors.fill: parent
            clipRadius: face.radius
            pressed: press.pressed
            anchor: press
            active: press.pressed
            color: face.Material.rippleColor
        }
        MouseArea {
            id: press
            objectName: "nodeCardPress"
            anchors.fill: parent
            onClicked: card.pressed()
        }
        FocusRing { shown: card.activeFocus; cornerRadius: face.radius }

        RowLayout {
            id: body
            objectName: "nodeCardBody"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 16
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                FlagText {
                    objectName: "nodeName"
                    Layout.fillWidth: true
                    name: card.name.length > 0 ? card.name : qsTr("未命名节点")
                    font.pixelSize: 16
                    font.bold: card.selected
                    color: AppTheme.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        implicitWidth: kind.implicitWidth + 12
                        implicitHeight: kind.implicitHeight + 4
                        radius: 4
                        color: Qt.rgba(0.129, 0.588, 0.953, 0.1)
                        Text {
                            id: kind
                            textFormat: Text.PlainText
                            objectName: "nodeKind"
                            anchors.centerIn: parent
                            text: card.kindText
                            font.pixelSize: 12
                            color: AppTheme.primary
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "nodeLabels"
                        Layout.fillWidth: true
                        visible: card.labels.length > 0
                        text: card.labels
                        font.pixelSize: 12
                        color: AppTheme.subtleText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignVCenter
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    objectName: "nodeStatus"
                    Layout.alignment: Qt.AlignHCenter
                    text: card.statusText
                    font.pixelSize: 14
                    font.bold: true
                    color: card.statusColor
                }
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: test.implicitWidth
                    implicitHeight: 22
                    Rectangle {
                        id: test
                        objectName: "nodeTestButton"
                        visible: card.coreRunning
                        anchors.centerIn: parent
                        implicitWidth: testRow.implicitWidth + 8
                        implicitHeight: testRow.implicitHeight + 8
                        radius: 4
                        color: testArea.pressed ? AppTheme.lightGrey : "transparent"
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("测试")
                        Accessible.description: card.statusText
                        Accessible.focusable: true
                        Accessible.onPressAction: if (card.coreRunning) card.testPressed()
                        activeFocusOnTab: card.coreRunning
                        Keys.onSpacePressed: card.testPressed()
                        Keys.onReturnPressed: card.testPressed()
                        Keys.onEnterPressed: card.testPressed()
                        FocusRing { shown: test.activeFocus }
                        Row {
                            id: testRow
                            anchors.centerIn: parent
                            spacing: 2
                            AppIcon {
                                icon: AppIcons.networkCheck
                                size: 14
                                color: card.testIconColor
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: qsTr("测试")
                                font.pixelSize: 12
                                color: card.testIconColor
                            }
                        }
                        MouseArea {
                            id: testArea
                            anchors.fill: parent
                            enabled: card.coreRunning
                            onClicked: card.testPressed()
                        }
                    }
                }
            }
        }
    }
}
