pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The local proxy addresses, each with a copy button.
Item {
    id: section
    // A list model of address lines ("display" role).
    property var addresses: null
    readonly property int count: repeater.count

    signal copyRequested(string address)

    implicitHeight: card.implicitHeight

    // A soft shadow: the card's outline grown by one, one lower, at 10 % opacity.
    Rectangle {
        x: -1
        y: 0
        width: card.width + 2
        height: card.height + 2
        radius: card.radius + 1
        color: Qt.rgba(0, 0, 0, 0.1)
    }

    Rectangle {
        id: card
        width: parent.width
        implicitHeight: content.implicitHeight + 32
        radius: 12
        color: AppTheme.surface

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 16
            spacing: 0

            RowLayout {
                spacing: 8
                AppIcon { icon: AppIcons.link; size: 20; color: AppTheme.primary }
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("代理地址")
                    font.pixelSize: 16
                    font.bold: true
                    color: AppTheme.text
                }
            }
            Item { implicitHeight: 16 }

            Text {
                textFormat: Text.PlainText
                objectName: "noProxyAddresses"
                visible: repeater.count === 0
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("没有可用的代理地址")
                font.pixelSize: 14
                color: AppTheme.subtleText
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    id: repeater
                    model: section.addresses
                    delegate: ProxyAddressItem {
                        required property string display
                        objectName: "proxyAddress_" + display
                        Layout.fillWidth: true
                        address: display
                        onCopyRequested: (address) => section.copyRequested(address)
                    }
                }
            }
        }
    }
}
