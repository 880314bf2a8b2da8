import QtQuick
import QtQuick.Layouts
import Kelmar.Theme

// Stands where a screen will be until it is built; says which one, so nobody mistakes it
// for the screen itself.
Rectangle {
    id: screen
    property string screenName
    color: AppTheme.pageBackground

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8
        Text {
            textFormat: Text.PlainText
            objectName: "pendingScreenName"
            Layout.alignment: Qt.AlignHCenter
            text: screen.screenName
            font.pixelSize: 18
            font.bold: true
            color: AppTheme.text
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("此页面尚未实现")
            font.pixelSize: 14
            color: AppTheme.subtleText
        }
    }
}
