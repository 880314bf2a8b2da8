import QtQuick
import Kelmar.Theme
import Kelmar.Logs

// One line of the log: its time, its level and its message, wrapped. A record's further lines
// (a stack) leave the time and level out. A press selects it; Ctrl adds or removes it, Shift
// selects up to it.
Rectangle {
    id: line
    required property int index
    required property string text
    required property string time
    required property int level
    required property string levelName
    required property string message
    required property bool continuation
    required property bool selected
    // The keyboard's line, while the list has the keyboard.
    property bool current: false

    signal picked(int mode)

    // Debug 0, info 1, warning 2, error 3, as the logger numbers them.
    readonly property color levelColor: level === 3 ? AppTheme.error
        : level === 2 ? AppTheme.warningText
        : level === 0 ? AppTheme.subtleText
        : AppTheme.text

    implicitHeight: Math.max(messageText.implicitHeight, 16) + 6
    color: selected ? AppTheme.selectionFill : "transparent"

    Accessible.role: Accessible.ListItem
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: selected

    // Warnings and errors are marked at the edge, so that they stand out while scrolling.
    Rectangle {
        width: 3
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        visible: line.level >= 2
        color: line.levelColor
    }
    Text {
        id: timeText
        objectName: "logLineTime"
        textFormat: Text.PlainText
        x: 10
        y: 3
        width: 88
        text: line.time
        font.family: AppTheme.fixedFont
        font.pixelSize: 12
        color: AppTheme.subtleText
    }
    Text {
        objectName: "logLineLevel"
        textFormat: Text.PlainText
        x: 102
        anchors.baseline: timeText.baseline
        width: 56
        text: line.levelName
        font.family: AppTheme.fixedFont
        font.pixelSize: 11
        font.bold: line.level >= 2
        color: line.levelColor
        elide: Text.ElideRight
    }
    Text {
        id: messageText
        objectName: "logLineMessage"
        textFormat: Text.PlainText
        x: 164
        y: 3
        width: line.width - x - 10
        text: line.message
        font.family: AppTheme.fixedFont
        font.pixelSize: 12
        color: line.level === 0 ? AppTheme.subtleText : line.level === 3 ? AppTheme.error : AppTheme.text
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    }
    Rectangle {
        anchors.fill: parent
        visible: line.current
        color: "transparent"
        border.width: 1
        border.color: AppTheme.primary
    }
    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => {
            const mode = (mouse.modifiers & Qt.ShiftModifier) ? LogSelection.Extend
                : (mouse.modifiers & Qt.ControlModifier) ? LogSelection.Toggle
                : LogSelection.Replace
            line.picked(mode)
        }
    }
}
