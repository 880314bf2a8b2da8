import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Logs

// Which log and which of its lines: the type, the lowest level shown and a search, with the
// count of the lines shown.
ColumnLayout {
    id: bar
    required property LogsController controller
    readonly property LogFilterModel shown: controller.shownLines

    function shownChoices(choices: list<string>): list<string> {
        const shown = []
        for (let i = 0; i < choices.length; ++i) {
            shown.push(qsTranslate("LogFilterModel", choices[i]))
        }
        return shown
    }
    spacing: 8

    function focusSearch() { search.forceActiveFocus() }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        ComboBox {
            id: typeBox
            objectName: "logTypeBox"
            Layout.fillWidth: true
            Accessible.name: qsTr("日志类型")
            model: bar.controller.typeLabels
            currentIndex: bar.controller.typeIndex
            enabled: count > 0
            onActivated: (index) => { bar.controller.typeIndex = index }
            FocusRing { shown: typeBox.visualFocus }
        }
        ComboBox {
            id: levelBox
            objectName: "logLevelBox"
            // As wide as its choice needs (the shown field keeps 12 to its left).
            Layout.preferredWidth: Math.max(150, levelText.advanceWidth + 24 + leftPadding + rightPadding)
            TextMetrics { id: levelText; font: levelBox.font; text: levelBox.displayText }
            Accessible.name: qsTr("日志级别")
            // The model names them in the source language; shown in the one in effect.
            model: bar.shownChoices(bar.shown.levelChoices)
            currentIndex: bar.shown.levelChoice
            onActivated: (index) => { bar.shown.levelChoice = index }
            FocusRing { shown: levelBox.visualFocus }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        TextField {
            id: search
            objectName: "logSearch"
            Layout.fillWidth: true
            placeholderText: qsTr("搜索日志内容")
            Accessible.name: qsTr("搜索日志")
            selectByMouse: true
            text: bar.shown.searchText
            onTextEdited: bar.shown.searchText = text
            // Escape clears a search first; with none, it goes back as everywhere on the screen.
            Keys.onEscapePressed: (event) => {
                if (text.length === 0) {
                    event.accepted = false
                    return
                }
                bar.shown.searchText = ""
                text = ""
            }
            FocusRing { shown: search.activeFocus }
        }
        Text {
            objectName: "logShownCount"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignVCenter
            text: bar.shown.shownCount + " / " + bar.shown.totalCount
            font.pixelSize: 13
            color: AppTheme.subtleText
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("显示 %1 行，共 %2 行").arg(bar.shown.shownCount).arg(bar.shown.totalCount)
        }
    }
}
