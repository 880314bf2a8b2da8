pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Routes
import Kelmar.Logs

// The program's own log files: one type at a time, newest lines last, narrowed by level and
// search. The list follows new lines while it is scrolled to its end and stays put while the
// user reads further up. Lines are selected as in a desktop list (press, Ctrl, Shift, the arrow
// keys, Ctrl+A) and copied with Ctrl+C or the copy button, which copies every shown line while
// none is selected.
DraggableScaffold {
    id: view
    objectName: "logsView"
    required property LogsController controller
    readonly property LogFilterModel shown: controller.shownLines
    readonly property LogSelection selection: controller.selection
    readonly property int selectedCount: selection.count
    readonly property int fileState: controller.fileState
    // The list keeps the newest line in view. Only the user changes this: a scroll or a key that
    // ends at the bottom turns it on, one that ends above turns it off.
    property bool following: true

    backgroundColor: AppTheme.headerBar
    titleStripHeight: 60

    // The keyboard starts in the screen; Escape goes back as the back button does.
    StackView.onActivated: forceActiveFocus()
    Keys.onEscapePressed: Router.back()

    // The first file opens once the screen is on screen.
    FirstFrameWatch {
        done: view.controller.firstFrameSeen
        onFrameSeen: view.controller.firstFrame()
    }

    // The list is brought to its end once the changes of this turn of the event loop are in,
    // and never while the user moves it: the scroll they are making decides.
    Timer {
        id: followLater
        interval: 0
        onTriggered: if (view.following && !list.moving && !scrollBar.pressed) list.positionViewAtEnd()
    }

    function followNewest() {
        view.following = true
        list.positionViewAtEnd()
    }

    // The rows a page key moves by: about as many one-line rows as the list shows.
    function pageRows() {
        return Math.max(1, Math.floor(list.height / 22) - 1)
    }

    // The arrow, page, Home and End keys move the keyboard's line and select it (with Shift,
    // up to it); Space adds or removes it, Ctrl+A selects every shown line, Ctrl+C copies.
    function onListKey(event) {
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        if (ctrl && event.key === Qt.Key_C) {
            view.controller.copyLines()
            event.accepted = true
            return
        }
        if (ctrl && event.key === Qt.Key_A) {
            view.selection.selectAll()
            event.accepted = true
            return
        }
        const last = list.count - 1
        if (last < 0)
            return
        const from = list.currentIndex >= 0 ? list.currentIndex : last
        let target = -1
        switch (event.key) {
        case Qt.Key_Up: target = list.currentIndex >= 0 ? from - 1 : last; break
        case Qt.Key_Down: target = from + 1; break
        case Qt.Key_PageUp: target = from - view.pageRows(); break
        case Qt.Key_PageDown: target = from + view.pageRows(); break
        case Qt.Key_Home: target = 0; break
        case Qt.Key_End: target = last; break
        case Qt.Key_Space:
            view.selection.pick(from, LogSelection.Toggle)
            list.currentIndex = from
            event.accepted = true
            return
        default:
            return
        }
        target = Math.max(0, Math.min(last, target))
        list.currentIndex = target
        view.selection.pick(target, shift ? LogSelection.Extend : LogSelection.Replace)
        list.positionViewAtIndex(target, ListView.Contain)
        view.following = target === last
        event.accepted = true
    }

    titleContent: Item {
        anchors.fill: parent
        RowLayout {
            id: titleBar
            anchors.fill: parent
            anchors.leftMargin: 4
            spacing: 0
            ToolButton {
                id: backButton
                objectName: "logsBackButton"
                Accessible.name: qsTr("返回")
                contentItem: AppIcon { icon: AppIcons.arrowBack; size: 22; color: AppTheme.headerText }
                onClicked: Router.back()
                FocusRing { shown: backButton.visualFocus; cornerRadius: width / 2 }
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                id: titleActions
                spacing: 0
                ToolButton {
                    id: copyButton
                    objectName: "copyLogsButton"
                    enabled: view.shown.shownCount > 0
                    readonly property string label: view.selectedCount > 0
                        ? qsTr("复制所选的 %1 行").arg(view.selectedCount) : qsTr("复制显示的日志")
                    Accessible.name: label
                    ToolTip.text: qsTr("%1（Ctrl+C）").arg(label)
                    ToolTip.visible: hovered
                    contentItem: AppIcon {
                        icon: AppIcons.contentCopy
                        color: AppTheme.headerText
                        opacity: copyButton.enabled ? 1 : 0.5
                    }
                    onClicked: view.controller.copyLines()
                    FocusRing { shown: copyButton.visualFocus; cornerRadius: width / 2 }
                }
                ToolButton {
                    id: openDirectoryButton
                    objectName: "openLogDirectoryButton"
                    Accessible.name: qsTr("打开日志目录")
                    ToolTip.text: qsTr("打开日志目录")
                    ToolTip.visible: hovered
                    contentItem: AppIcon { icon: AppIcons.folderOpen; color: AppTheme.headerText }
                    onClicked: view.controller.openLogDirectory()
                    FocusRing { shown: openDirectoryButton.visualFocus; cornerRadius: width / 2 }
                }
            }
        }
        // Centred on the window whichever buttons show at either side, and kept clear of them.
        Text {
            objectName: "logsTitle"
            textFormat: Text.PlainText
            readonly property real side: Math.max(titleBar.x + backButton.x + backButton.width,
                view.width - (titleBar.x + titleActions.x))
            x: side
            width: Math.max(0, view.width - 2 * side)
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("运行日志")
            color: AppTheme.headerText
            font.pixelSize: AppTheme.headerTitleSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    // The page: rounded at the top, with a faint shadow along its top edge.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: -1
        color: "#14000000"
        radius: 16
    }
    Rectangle {
        id: panel
        anchors.fill: parent
        color: AppTheme.pageBackground
        radius: 16
        // Only the top corners are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 12
            spacing: 8

            LogFilterBar {
                objectName: "logFilterBar"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                controller: view.controller
            }

            // The list and what stands in its place, with the focus mark around it.
            Item {
                id: listFrame
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: list
                    objectName: "logList"
                    anchors.fill: parent
                    anchors.margins: 2
                    visible: view.fileState === LogsController.Ready && count > 0
                    clip: true
                    model: view.shown
                    activeFocusOnTab: true
                    keyNavigationEnabled: false
                    highlightFollowsCurrentItem: false
                    currentIndex: -1
                    boundsBehavior: Flickable.StopAtBounds
                    Accessible.role: Accessible.List
                    Accessible.name: qsTr("日志内容")
                    Accessible.description: view.selectedCount > 0
                        ? qsTr("显示 %1 行，已选 %2 行").arg(count).arg(view.selectedCount) : qsTr("显示 %1 行").arg(count)
                    ScrollBar.vertical: ScrollBar {
                        id: scrollBar
                        objectName: "logScrollBar"
                        policy: ScrollBar.AsNeeded
                        onPressedChanged: if (!pressed) view.following = list.atYEnd
                    }
                    delegate: LogLineDelegate {
                        width: ListView.view.width
                        current: list.activeFocus && index === list.currentIndex
                        onPicked: (mode) => {
                            view.selection.pick(index, mode)
                            list.currentIndex = index
                            list.forceActiveFocus()
                        }
                    }
                    onCountChanged: if (view.following) followLater.restart()
                    // Lines laid out for the first time may turn out taller than estimated.
                    onContentHeightChanged: if (view.following) followLater.restart()
                    onMovementEnded: view.following = atYEnd
                    Keys.onPressed: (event) => view.onListKey(event)
                }
                FocusRing { shown: list.activeFocus && list.visible; cornerRadius: 4 }

                BusyIndicator {
                    objectName: "logsLoading"
                    anchors.centerIn: parent
                    running: view.fileState === LogsController.Loading
                    visible: running
                }

                Column {
                    objectName: "logsEmptyState"
                    anchors.centerIn: parent
                    width: parent.width - 32
                    visible: view.fileState === LogsController.Missing
                        || (view.fileState === LogsController.Ready && list.count === 0)
                    spacing: 12
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: AppIcons.description
                        size: 56
                        color: AppTheme.subtleText
                    }
                    Text {
                        objectName: "logsEmptyText"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: view.fileState === LogsController.Missing
                            ? (view.controller.typeLabels.length === 0 ? qsTr("还没有日志文件") : qsTr("日志文件不存在，写入后会显示在这里"))
                            : view.shown.totalCount === 0 ? qsTr("暂无日志") : qsTr("没有匹配的日志")
                        font.pixelSize: 15
                        color: AppTheme.subtleText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }

                // Back to the newest line, once the user has scrolled up.
                RoundButton {
                    id: newestButton
                    objectName: "followNewestButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    width: 48
                    height: 48
                    visible: list.visible && !view.following
                    Accessible.name: qsTr("回到最新日志")
                    ToolTip.text: qsTr("回到最新日志")
                    ToolTip.visible: hovered
                    contentItem: AppIcon { icon: AppIcons.verticalAlignBottom; size: 24; color: "#FFFFFF" }
                    // Drawn here rather than by the style: its elevated background needs a shader
                    // that the software renderer does not draw.
                    background: Rectangle {
                        radius: width / 2
                        color: newestButton.down ? Qt.darker(AppTheme.primary, 1.2) : AppTheme.primary
                        border.width: 1
                        border.color: Qt.darker(AppTheme.primary, 1.1)
                    }
                    onClicked: view.followNewest()
                    FocusRing { shown: newestButton.visualFocus; cornerRadius: width / 2 }
                }
            }

            // The file and the selection.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 8
                spacing: 12
                Text {
                    objectName: "logFileName"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: view.controller.fileName
                    font.family: AppTheme.fixedFont
                    font.pixelSize: 12
                    color: AppTheme.subtleText
                    elide: Text.ElideMiddle
                }
                // The bound, said where the file holds more than it lets the list keep.
                Text {
                    objectName: "logOlderLeftOut"
                    textFormat: Text.PlainText
                    visible: view.controller.olderLinesLeftOut
                    text: qsTr("仅保留最近 %1 行").arg(view.controller.allLines.lineLimit)
                    font.pixelSize: 12
                    color: AppTheme.subtleText
                }
                Text {
                    objectName: "logSelectedCount"
                    textFormat: Text.PlainText
                    visible: view.selectedCount > 0
                    text: qsTr("已选 %1 行").arg(view.selectedCount)
                    font.pixelSize: 12
                    color: AppTheme.primary
                }
            }
        }
    }
}
