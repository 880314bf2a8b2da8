import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// One local proxy address with a copy button; "mixed" addresses stand out in purple.
Rectangle {
    id: root
    property string address
    readonly property bool mixed: address.startsWith("mixed")
    readonly property bool http: address.startsWith("http")

    signal copyRequested(string address)

    implicitHeight: row.implicitHeight + 24
    radius: 8
    color: mixed ? "#F3E5F5" : "#F5F5F5"
    border.width: mixed ? 1 : 0
    border.color: "#9C27B0"

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12
        Rectangle {
            width: 10
            height: 10
            radius: 5
            color: root.mixed ? "#9C27B0" : root.http ? "#2196F3" : "#4CAF50"
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: root.address
            font.pixelSize: 16
            font.bold: root.mixed
            color: root.mixed ? "#4A148C" : "#424242"
        }
        ToolButton {
            id: copyButton
            objectName: "copyAddressButton"
            Accessible.name: qsTr("复制 %1").arg(root.address)
            padding: 0
            contentItem: AppIcon { icon: AppIcons.contentCopy; size: 20; color: root.mixed ? "#9C27B0" : "#757575" }
            onClicked: root.copyRequested(root.address)
            FocusRing { shown: copyButton.visualFocus; cornerRadius: width / 2 }
        }
    }
}
