import QtQuick
import Kelmar.Theme

// The product's mark: a rounded square with the VPN-lock icon.
Rectangle {
    property int size: 80
    property color backgroundColor: AppTheme.primary
    property color iconColor: "#FFFFFF"

    width: size
    height: size
    radius: size / 4
    color: backgroundColor

    AppIcon {
        anchors.centerIn: parent
        icon: AppIcons.vpnLock
        size: parent.size / 2
        color: parent.iconColor
    }
}
