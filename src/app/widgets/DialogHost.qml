import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets

// Shows the dialog AppDialogs asks for, one at a time, and reports the button and the close.
Popup {
    id: host
    objectName: "dialogHost"
    readonly property shownDialog dialog: AppDialogs.current
    readonly property int dialogId: dialog.id
    readonly property bool dismissible: dialog.dismissible

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    modal: true
    Overlay.modal: Rectangle { color: AppTheme.modalDim }
    focus: true
    padding: 20
    closePolicy: dismissible ? (Popup.CloseOnPressOutside | Popup.CloseOnEscape) : Popup.NoAutoClose

    // The dialog this popup was opened for: the one its close is reported for, even while
    // the service already shows the next one.
    property int openedId: 0
    onDialogIdChanged: {
        if (dialogId > 0) {
            openedId = dialogId
            open()
        } else if (opened) {
            // Ended from the C++ side: nothing to report any more.
            close()
        }
    }
    // Built for the first dialog, which is already current by then.
    Component.onCompleted: {
        if (dialogId > 0) {
            openedId = dialogId
            open()
        }
    }
    onClosed: AppDialogs.closed(openedId)
    // The keyboard starts on the default button, marked: Enter confirms, Tab reaches "cancel".
    onOpened: {
        const button = host.find(host.contentItem, host.dialog.kind === "error" ? "dialogConfirmButton" : "dialogAcceptButton")
        if (button) {
            button.forceActiveFocus(Qt.TabFocusReason)
            // Still focused from the last dialog, it keeps the reason it had then.
            button.focusReason = Qt.TabFocusReason
        }
    }

    // The content is built late, when the popup first shows: its items are found by name.
    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = host.find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function press(choice) {
        AppDialogs.choose(dialogId, choice)
        close()
    }

    // A white card in both themes; the controls inside draw themselves for a light page.
    Material.theme: Material.Light
    background: Rectangle {
        objectName: "dialogCard"
        radius: 16
        color: AppTheme.card
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            spacing: 8
            AppIcon {
                visible: host.dialog.kind === "error" || host.dialog.kind === "update"
                icon: host.dialog.kind === "error" ? AppIcons.errorOutline : AppIcons.systemUpdate
                color: host.dialog.kind === "error" ? "#F44336" : AppTheme.primary
                size: 24
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dialogTitle"
                Layout.fillWidth: true
                text: host.dialog.title
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.cardText
                wrapMode: Text.Wrap
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "dialogMessage"
            Layout.fillWidth: true
            visible: host.dialog.kind !== "update"
            text: host.dialog.message
            font.pixelSize: 16
            color: AppTheme.cardText
            wrapMode: Text.Wrap
        }

        ColumnLayout {
            visible: host.dialog.kind === "update"
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "dialogLatestVersion"
                text: qsTr("最新版本: %1").arg(host.dialog.latestVersion)
                font.pixelSize: 16
                font.weight: Font.Medium
                color: AppTheme.cardText
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("更新内容:")
                font.pixelSize: 14
                color: AppTheme.cardText
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                radius: 8
                color: AppTheme.cardFieldFill
                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 12
                    clip: true
                    Text {
                        textFormat: Text.PlainText
                        objectName: "dialogReleaseNotes"
                        width: parent.width
                        text: host.dialog.releaseNotes
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: AppTheme.cardText
                    }
                }
            }
        }

        // The error dialog's single button.
        AppButton {
            objectName: "dialogConfirmButton"
            visible: host.dialog.kind === "error"
            Layout.alignment: Qt.AlignHCenter
            buttonWidth: 120
            label: host.dialog.confirmText
            Accessible.defaultButton: true
            onClicked: host.press("confirm")
        }

        // Confirmation and update: cancel (when there is one) on the left, confirm on the right.
        // The two share the row equally, whatever their labels.
        RowLayout {
            visible: host.dialog.kind === "confirmation" || host.dialog.kind === "update"
            Layout.fillWidth: true
            spacing: 16
            AppButton {
                objectName: "dialogCancelButton"
                visible: host.dialog.cancellable
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: host.dialog.cancelText
                backgroundColor: AppTheme.lightGrey
                textColor: AppTheme.nearBlack
                onClicked: host.press("cancel")
            }
            AppButton {
                objectName: "dialogAcceptButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: host.dialog.confirmText
                Accessible.defaultButton: true
                onClicked: host.press("confirm")
            }
        }
    }
}
