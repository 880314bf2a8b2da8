import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelmar.Theme
import Kelmar.Widgets

// The plain alert of the connections screen: a title, a question, "取消" and a red "确定".
// "确定" closes the dialog first and then runs `confirmed`. With `alternativeText` a third
// button between them closes it and runs `alternativeChosen`.
Dialog {
    id: dialog
    property string message
    property string confirmText: qsTr("确定")
    property string alternativeText
    signal confirmed()
    signal alternativeChosen()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true
    Overlay.modal: Rectangle { color: AppTheme.modalDim }
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // The keyboard starts on "确定", the default: Enter confirms, Escape cancels.
    onOpened: {
        confirmButton.forceActiveFocus(Qt.TabFocusReason)
        confirmButton.focusReason = Qt.TabFocusReason
    }
    padding: 24
    topPadding: 16

    // The style's own frame is drawn with an elevation shader that the software renderer
    // leaves out; a plain card looks the same everywhere.
    background: Rectangle {
        radius: 16
        color: AppTheme.surface
    }

    header: Text {
        textFormat: Text.PlainText
        objectName: dialog.objectName + "Title"
        text: dialog.title
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        font.pixelSize: 18
        font.bold: true
        color: AppTheme.text
        elide: Text.ElideRight
    }

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: dialog.objectName + "Message"
        text: dialog.message
        font.pixelSize: 16
        color: AppTheme.text
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        background: null
        Button {
            id: cancelButton
            objectName: dialog.objectName + "Cancel"
            text: qsTr("取消")
            Accessible.name: text
            flat: true
            DialogButtonBox.buttonRole: Dialog.RejectRole
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: cancelButton.visualFocus }
        }
        Button {
            id: alternativeButton
            objectName: dialog.objectName + "Alternative"
            visible: dialog.alternativeText !== ""
            text: dialog.alternativeText
            Accessible.name: text
            flat: true
            Material.foreground: "#F44336"
            onClicked: {
                dialog.close()
                dialog.alternativeChosen()
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: alternativeButton.visualFocus }
        }
        Button {
            id: confirmButton
            objectName: dialog.objectName + "Confirm"
            text: dialog.confirmText
            Accessible.name: text
            flat: true
            Material.foreground: "#F44336"
            DialogButtonBox.buttonRole: Dialog.AcceptRole
            Accessible.defaultButton: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: confirmButton.visualFocus }
        }
    }

    onAccepted: dialog.confirmed()
}
