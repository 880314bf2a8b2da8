import QtQuick
import Kelmar.Theme

// The keyboard focus mark: a 2 px primary outline just inside the control it lies on. The
// control says when it shows (its visualFocus, or activeFocus for a hand-made control), so a
// mouse press never leaves the mark behind. A control that gets the mark below or above the
// visible part of its scrolling page is scrolled into view: Tab never moves out of sight.
Rectangle {
    id: ring
    objectName: "focusRing"
    property bool shown: false
    property real cornerRadius: 4

    anchors.fill: parent
    visible: shown
    radius: cornerRadius
    color: "transparent"
    border.width: 2
    border.color: AppTheme.primary
    Accessible.ignored: true

    // A white line inside the outline keeps the mark visible on a button of the primary colour.
    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: Math.max(0, ring.cornerRadius - ring.border.width)
        color: "transparent"
        border.width: 1
        border.color: "#FFFFFF"
    }

    onShownChanged: if (shown) bringIntoView()

    function bringIntoView() {
        const control = ring.parent
        for (let at = control ? control.parent : null; at; at = at.parent) {
            if (!(at instanceof Flickable))
                continue
            const flickable = at as Flickable
            const top = control.mapToItem(flickable.contentItem, 0, 0).y
            const bottom = top + control.height
            const margin = 8
            let y = flickable.contentY
            if (top - margin < y)
                y = top - margin
            else if (bottom + margin > y + flickable.height)
                y = bottom + margin - flickable.height
            const lowest = flickable.originY
            const highest = Math.max(lowest, flickable.originY + flickable.contentHeight - flickable.height)
            flickable.contentY = Math.min(Math.max(y, lowest), highest)
            return
        }
    }
}
