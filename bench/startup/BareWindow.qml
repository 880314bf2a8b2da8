import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The least a Qt Quick Material program shows: one window of the client's size with one label.
ApplicationWindow {
    width: 500
    height: 920
    visible: false
    title: "bare"
    Material.theme: Material.Light

    Label {
        anchors.centerIn: parent
        text: "bare"
    }
}
