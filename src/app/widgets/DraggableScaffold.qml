import QtQuick
import Kelmar.Theme

// The frame of every screen in the frameless window: a title strip with minimise and close,
// the body below it, an optional bottom bar, and the whole frame as a drag area that moves
// the window. Close only hides the window: the program lives on in the tray.
Item {
    id: frame
    default property alias content: body.data
    // What shares the title strip with the window buttons (a screen's own header).
    property alias titleContent: titleSlot.data
    property color backgroundColor: AppTheme.background
    property bool hasBackgroundColor: true
    property int titleStripHeight: 40
    property Component bottomBar: null

    readonly property color windowIconColor: !hasBackgroundColor || AppTheme.isDarkColor(backgroundColor)
                                             ? "#FFFFFF" : AppTheme.nearBlack

    Rectangle {
        anchors.fill: parent
        color: frame.backgroundColor
        visible: frame.hasBackgroundColor
    }

    // Presses that no control claims start the system's own window move.
    DragHandler {
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromHandlersOfDifferentType | PointerHandler.ApprovesTakeOverByAnything
        onActiveChanged: if (active && frame.Window.window) frame.Window.window.startSystemMove()
    }
    // A double tap on the frame is taken and does nothing.
    TapHandler {
        objectName: "frameDoubleTap"
        gesturePolicy: TapHandler.DragThreshold
        onDoubleTapped: {}
    }

    Item {
        id: titleStrip
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: frame.titleStripHeight
        z: 2

        Item {
            id: titleSlot
            anchors.left: parent.left
            anchors.right: windowButtons.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }

        Row {
            id: windowButtons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            WindowButton {
                objectName: "minimiseButton"
                Accessible.name: qsTr("最小化")
                glyph: AppIcons.remove
                iconColor: frame.windowIconColor
                onClicked: if (frame.Window.window) frame.Window.window.showMinimized()
            }
            WindowButton {
                objectName: "closeButton"
                Accessible.name: qsTr("关闭")
                glyph: AppIcons.close
                iconColor: frame.windowIconColor
                // A close request: the program's window listener hides the window to the tray,
                // or minimises it where there is no tray to bring it back from.
                onClicked: if (frame.Window.window) frame.Window.window.close()
            }
        }
    }

    Item {
        id: body
        anchors.top: titleStrip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomHolder.top
        clip: true
    }

    Loader {
        id: bottomHolder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: item ? (item as Item).implicitHeight : 0
        sourceComponent: frame.bottomBar
    }
}
