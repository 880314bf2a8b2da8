import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Welcome

// The first screen: a globe, a spinner that always turns, and the line of the start-up
// check that runs now. It has no controls; the checks move on to login or home by themselves.
DraggableScaffold {
    id: view
    objectName: "welcomeView"
    // Handed over by the route host when the checks are registered; the screen stands without
    // them, its spinner turning, before they have anything to say.
    property WelcomeController controller: null

    backgroundColor: AppTheme.primary
    titleStripHeight: 60

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.primary }
            GradientStop { position: 1; color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.8) }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 32

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 120
            height: 120
            radius: 60
            color: Qt.rgba(1, 1, 1, 0.15)
            AppIcon {
                anchors.centerIn: parent
                icon: AppIcons.globe
                size: 80
                color: "#FFFFFF"
            }
        }
        BusyIndicator {
            objectName: "welcomeSpinner"
            Layout.alignment: Qt.AlignHCenter
            running: true
            Material.accent: "#FFFFFF"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "welcomeStatus"
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            text: view.controller ? view.controller.statusText : qsTr("正在准备资源...")
            color: "#FFFFFF"
            font.pixelSize: 16
            font.weight: Font.Medium
            Accessible.name: text
        }
    }
}
