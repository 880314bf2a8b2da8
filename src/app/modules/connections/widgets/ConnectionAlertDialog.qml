import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelmar.Theme

// The plain alert of the connections screen: a title, a question, "取消" and a red "确定".
// "确定" closes the dialog first and then runs `confirmed`.
Dialog {
    id: dialog
    property string message
    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    contentItem: Text {
        objectName: dialog.objectName + "Message"
        text: dialog.message
        font.pixelSize: 16
        color: AppTheme.text
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: dialog.objectName + "Cancel"
            text: "取消"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: dialog.objectName + "Confirm"
            text: "确定"
            flat: true
            Material.foreground: "#F44336"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: dialog.confirmed()
}
