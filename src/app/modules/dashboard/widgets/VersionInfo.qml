import QtQuick

Text {
    textFormat: Text.PlainText
    property string version
    property string prefix
    text: prefix + version
    color: "#9E9E9E"
    font.pixelSize: 12
}
