import QtQuick
import Kelmar.Widgets

// A name that may begin with a region flag ("🇭🇰 香港 01"). Where the system's fonts would draw
// the flag as two letters, its image stands before the rest of the name. Screen readers get
// the name as it is.
Text {
    id: root
    property string name
    readonly property string flagSource: RegionFlags.systemDrawsFlags ? "" : RegionFlags.imageFor(name)
    readonly property bool flagShown: flagSource.length > 0

    textFormat: Text.PlainText
    text: flagShown ? RegionFlags.withoutFlag(name) : name
    leftPadding: flagShown ? flag.width + Math.round(font.pixelSize * 0.35) : 0
    Accessible.name: name

    Image {
        id: flag
        objectName: "regionFlag"
        visible: root.flagShown
        source: root.flagSource
        height: Math.round(root.font.pixelSize * 0.95)
        width: Math.round(height * 4 / 3)
        y: root.topPadding + Math.max(0, (root.contentHeight / Math.max(1, root.lineCount) - height) / 2)
        fillMode: Image.PreserveAspectFit
        mipmap: true
        Accessible.ignored: true
    }
}
