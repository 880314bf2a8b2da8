import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Auth

// The registration screen, pushed over the login screen and sharing its controller. The
// fields are checked when "注册" is pressed.
DraggableScaffold {
    id: view
    objectName: "registerView"
    required property AuthController controller
    readonly property bool busy: controller.registering

    backgroundColor: AppTheme.card
    // White in both themes: its checkbox, links and fields draw themselves for a light page.
    Material.theme: Material.Light
    titleStripHeight: 40

    function submit() {
        if (busy) {
            return
        }
        const emailOk = emailField.validate()
        const passwordOk = passwordField.validate()
        const confirmOk = confirmField.validate()
        if (emailOk && passwordOk && confirmOk) {
            controller.registerAccount()
        }
    }

    // The form opens ready to type into; Enter in a field registers, Escape goes back.
    StackView.onActivated: emailField.input.forceActiveFocus()
    Keys.onEscapePressed: view.controller.backToLogin()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            ItemDelegate {
                id: backButton
                objectName: "registerBackButton"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 42
                height: 42
                padding: 0
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("返回")
                // A delegate takes no focus of its own; this one is a button.
                focusPolicy: Qt.StrongFocus
                background: Rectangle { radius: 21; color: backButton.down ? AppTheme.lightGrey : "transparent" }
                contentItem: AppIcon {
                    icon: AppIcons.arrowBack
                    size: 22
                    color: AppTheme.cardText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: view.controller.backToLogin()
                FocusRing { shown: backButton.visualFocus; cornerRadius: 21 }
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: qsTr("注册")
                font.bold: true
                font.pixelSize: 18
                color: AppTheme.cardText
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                width: parent.width - 64
                x: 32
                spacing: 16

                AppLogo {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    size: 90
                    backgroundColor: AppTheme.lightGrey
                    iconColor: AppTheme.primary
                }
                AppTitle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 16
                    title: qsTr("创建账号")
                    subtitle: qsTr("请填写以下信息注册")
                    titleFontSize: 24
                }
                CustomTextField {
                    id: emailField
                    objectName: "registerEmailField"
                    Layout.fillWidth: true
                    label: qsTr("用户名")
                    leadingIcon: AppIcons.person
                    text: view.controller.registerEmail
                    onTextChanged: view.controller.registerEmail = text
                    problem: view.controller.validateUsername(text)
                    onSubmitted: view.submit()
                }
                CustomTextField {
                    id: passwordField
                    objectName: "registerPasswordField"
                    Layout.fillWidth: true
                    label: qsTr("密码")
                    leadingIcon: AppIcons.lock
                    hideText: !view.controller.registerPasswordVisible
                    text: view.controller.registerPassword
                    onTextChanged: view.controller.registerPassword = text
                    problem: view.controller.validateRegisterPassword(text)
                    onSubmitted: view.submit()
                    trailing: ToolButton {
                        id: passwordToggle
                        objectName: "registerPasswordToggle"
                        Accessible.name: qsTr("显示或隐藏密码")
                        contentItem: AppIcon {
                            icon: view.controller.registerPasswordVisible ? AppIcons.visibilityOff : AppIcons.visibility
                            size: 22
                            color: AppTheme.cardSubtleText
                        }
                        onClicked: view.controller.toggleRegisterPasswordVisibility()
                        FocusRing { shown: passwordToggle.visualFocus; cornerRadius: width / 2 }
                    }
                }
                CustomTextField {
                    id: confirmField
                    objectName: "registerConfirmField"
                    Layout.fillWidth: true
                    label: qsTr("确认密码")
                    leadingIcon: AppIcons.lock
                    hideText: !view.controller.registerConfirmPasswordVisible
                    text: view.controller.registerConfirmPassword
                    onTextChanged: view.controller.registerConfirmPassword = text
                    problem: view.controller.validateConfirmPassword(text, passwordField.text)
                    onSubmitted: view.submit()
                    trailing: ToolButton {
                        id: confirmToggle
                        objectName: "registerConfirmToggle"
                        Accessible.name: qsTr("显示或隐藏确认密码")
                        contentItem: AppIcon {
                            icon: view.controller.registerConfirmPasswordVisible ? AppIcons.visibilityOff : AppIcons.visibility
                            size: 22
                            color: AppTheme.cardSubtleText
                        }
                        onClicked: view.controller.toggleRegisterConfirmPasswordVisibility()
                        FocusRing { shown: confirmToggle.visualFocus; cornerRadius: width / 2 }
                    }
                }
                AppButton {
                    objectName: "registerButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    label: view.busy ? qsTr("注册中...") : qsTr("注册")
                    onClicked: view.submit()
                }
            }
        }
    }
}
