import QtQuick
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Routes

// Placeholder of the welcome screen until its start-up checks are built: the logo, the
// title, and a button that goes on to the home screen.
DraggableScaffold {
    objectName: "welcomeView"
    backgroundColor: AppTheme.pageBackground
    titleStripHeight: 60

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 24

        AppLogo {
            Layout.alignment: Qt.AlignHCenter
            size: 96
        }
        AppTitle {
            Layout.alignment: Qt.AlignHCenter
            title: "Tarvo"
            subtitle: "欢迎屏幕（占位，尚未实现启动检查）"
        }
        AppButton {
            objectName: "welcomeContinueButton"
            Layout.fillWidth: true
            label: "进入首页"
            pressAction: function() { Router.replaceAll("/home") }
        }
    }
}
