import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

ApplicationWindow {
    id: root
    width: 500
    height: 920
    visible: false
    title: "Quenlow"
    Material.theme: Material.Light
    Material.accent: Material.Indigo

    // Closing hides the window; the program ends through its exit paths only.
    onClosing: function(close) {
        close.accepted = false
        root.hide()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Quenlow"
            font.pixelSize: 32
            font.bold: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "正在准备服务..."
            opacity: 0.7
        }
    }
}
