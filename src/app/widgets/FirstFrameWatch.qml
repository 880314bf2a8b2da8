import QtQuick

// Tells a screen that its window has drawn a frame, so that the screen loads what it shows once
// the window is up instead of delaying it. A window that is not shown (the start into the tray)
// draws no frames: a screen in it is told at once, so that it loads all the same.
Item {
    id: watch
    // The screen has been told; nothing more to watch.
    property bool done: false

    signal frameSeen()

    function tellIfHidden() {
        if (!watch.done && watch.Window.window && !watch.Window.window.visible)
            watch.frameSeen()
    }

    Window.onWindowChanged: tellIfHidden()
    Component.onCompleted: tellIfHidden()

    Connections {
        target: watch.Window.window
        enabled: !watch.done
        function onFrameSwapped() {
            watch.frameSeen()
        }
    }
}
