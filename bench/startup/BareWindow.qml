import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The least a Qt Quick Material program shows: one window of the client's size with one label.
// With `chinese`, the label is in the client's script instead, in the two weights its first
// screens use: the font floor of a program that speaks Chinese. Without it, nothing of that is
// built, so that the plain window stays the floor it always was.
ApplicationWindow {
    property bool chinese: false

    width: 500
    height: 920
    visible: false
    title: "bare"
    Material.theme: Material.Light

    Label {
        anchors.centerIn: parent
        text: "bare"
        visible: !chinese
    }

    Loader {
        anchors.centerIn: parent
        active: chinese
        sourceComponent: Column {
            Label { text: "正在准备资源..." }
            Label { text: "登录"; font.bold: true }
        }
    }
}
