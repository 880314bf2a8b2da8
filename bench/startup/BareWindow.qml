import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The least a Qt Quick Material program shows: one window of the client's size with one label.
// With `chinese`, the label is in the client's script, in the two weights its first screens
// use: the font floor of a program that speaks Chinese.
ApplicationWindow {
    property bool chinese: false

    width: 500
    height: 920
    visible: false
    title: "bare"
    Material.theme: Material.Light

    Column {
        anchors.centerIn: parent
        Label {
            text: chinese ? "正在准备资源..." : "bare"
        }
        Label {
            visible: chinese
            text: "登录"
            font.bold: true
        }
    }
}
