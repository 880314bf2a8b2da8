import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The round button that starts and stops the proxy. Starting wins over running; while
// starting or stopping a press does nothing.
Item {
    id: root
    property bool running: false
    property bool stopping: false
    property bool starting: false
    property int diameter: 120
    property int iconSize: 40
    property int fontSize: 16
    property color stoppedColor: "#5E90E0"
    property color runningColor: "#E17055"
    property color stoppingColor: "#FF9F43"
    property color startingColor: "#3498DB"

    readonly property string state_: starting ? "starting" : stopping ? "stopping" : running ? "running" : "stopped"
    readonly property string label: starting ? qsTr("正在验证...") : stopping ? qsTr("正在停止...") : running ? qsTr("点击停止") : qsTr("点击加速")
    readonly property color fill: starting ? startingColor : stopping ? stoppingColor : running ? runningColor : stoppedColor
    readonly property bool busy: starting || stopping

    signal clicked()

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: starting ? qsTr("代理正在启动") : stopping ? qsTr("代理正在停止") : running ? qsTr("代理运行中") : qsTr("代理已停止")
    Accessible.focusable: true
    Accessible.onPressAction: press()
    // Space and Enter press it as a click does.
    activeFocusOnTab: true
    Keys.onSpacePressed: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()

    function press() {
        if (!busy) {
            clicked()
        }
    }

    Rectangle {
        objectName: "powerCircle"
        anchors.fill: parent
        radius: width / 2
        color: root.fill

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 4
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                icon: root.starting ? AppIcons.sync : root.stopping ? AppIcons.hourglass : AppIcons.powerSettings
                size: root.iconSize
                color: "white"
            }
            Text {
                textFormat: Text.PlainText
                objectName: "powerLabel"
                Layout.alignment: Qt.AlignHCenter
                // A longer label (a translation) wraps inside the circle.
                Layout.maximumWidth: root.width * 0.8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.label
                color: "white"
                font.pixelSize: root.fontSize
                font.weight: Font.Medium
            }
            BusyIndicator {
                objectName: "powerSpinner"
                Layout.alignment: Qt.AlignHCenter
                // 6 below the text, where the icon above keeps 4.
                Layout.topMargin: 2
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                visible: root.busy
                running: root.busy
                topPadding: 0
                bottomPadding: 0
                leftPadding: 0
                rightPadding: 0
                Material.accent: "white"
            }
        }
    }

    MouseArea {
        objectName: "powerButtonArea"
        anchors.fill: parent
        cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: root.press()
    }
    FocusRing { shown: root.activeFocus; cornerRadius: width / 2 }
}
