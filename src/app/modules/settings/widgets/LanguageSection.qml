import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// The language card: the system's language, or one of the program's, taking effect at once.
Rectangle {
    id: card
    // "跟随系统" and each language in its own words, and the index of the one chosen.
    property var names: []
    property int chosen: 0
    signal chooseRequested(int index)

    implicitHeight: row.implicitHeight + 32
    radius: 8
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.lightGrey

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        AppIcon { icon: AppIcons.language; size: 24; color: AppTheme.primary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("语言")
                font.pixelSize: 16
                font.weight: Font.Medium
                color: AppTheme.text
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("界面显示的语言，选择后立即生效")
                font.pixelSize: 13
                color: AppTheme.subtleText
                wrapMode: Text.Wrap
            }
        }
        ComboBox {
            id: languageBox
            objectName: "languageBox"
            Accessible.name: qsTr("语言")
            // As wide as its choice needs (the shown field keeps 12 to its left).
            Layout.preferredWidth: Math.max(160, choiceText.advanceWidth + 24 + leftPadding + rightPadding)
            TextMetrics { id: choiceText; font: languageBox.font; text: languageBox.displayText }
            model: card.names
            currentIndex: card.chosen
            onActivated: (index) => card.chooseRequested(index)
            FocusRing { shown: languageBox.visualFocus }
        }
    }
}
