import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme

// A filled single-line field with a leading icon, an optional trailing control (the
// show-password toggle), and its validation message underneath. Forms validate on submit:
// call validate(), which shows the problem with the text, if any, and answers whether the
// text is acceptable.
ColumnLayout {
    id: root
    property string label
    property alias text: input.text
    property bool hideText: false
    property string leadingIcon
    // A control at the field's right end.
    property alias trailing: trailingSlot.data
    // What is wrong with the text as it stands, "" when it is acceptable; bound by the form.
    property string problem
    property string errorText: ""
    property alias input: input
    // Enter in the field: the form submits.
    signal submitted()

    spacing: 4
    // An empty field names itself with its placeholder; one with text keeps its name above
    // the text, so a filled form still says what each field holds.
    readonly property bool labelRaised: input.text.length > 0

    function validate() {
        errorText = problem
        return errorText.length === 0
    }

    TextField {
        id: input
        Layout.fillWidth: true
        placeholderText: root.label
        echoMode: root.hideText ? TextInput.Password : TextInput.Normal
        leftPadding: root.leadingIcon.length > 0 ? 48 : 16
        rightPadding: trailingSlot.children.length > 0 ? 48 : 16
        // The same height either way: the raised label takes its room from the paddings.
        topPadding: root.labelRaised ? 21 : 14
        bottomPadding: root.labelRaised ? 7 : 14
        font.pixelSize: 16
        color: AppTheme.cardText
        placeholderTextColor: AppTheme.cardSubtleText
        Accessible.name: root.label
        // Qt Quick gives a password field no name; its description says what it is.
        Accessible.description: root.label
        onTextEdited: root.errorText = ""
        onAccepted: root.submitted()
        background: Rectangle {
            radius: 12
            color: AppTheme.cardFieldFill
            border.width: input.activeFocus ? 2 : 0
            border.color: root.errorText.length > 0 ? AppTheme.cardError : AppTheme.primary
        }

        Text {
            objectName: "fieldLabel"
            textFormat: Text.PlainText
            visible: root.labelRaised
            text: root.label
            x: input.leftPadding
            y: 4
            font.pixelSize: 12
            color: input.activeFocus ? AppTheme.primary : AppTheme.cardSubtleText
        }
        AppIcon {
            visible: root.leadingIcon.length > 0
            icon: root.leadingIcon
            size: 20
            color: AppTheme.cardSubtleText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            id: trailingSlot
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "fieldError"
        Layout.leftMargin: 16
        visible: root.errorText.length > 0
        text: root.errorText
        color: AppTheme.cardError
        font.pixelSize: 12
    }
}
