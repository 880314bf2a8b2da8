import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Routes
import Kelmar.Auth

// The login screen: account name and password, remember-me, the password-reset link, and
// the way to the registration screen. The fields are checked when "登录" is pressed.
DraggableScaffold {
    id: view
    objectName: "loginView"
    required property AuthController controller
    readonly property bool busy: controller.loggingIn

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
        if (emailOk && passwordOk) {
            controller.login()
        }
    }

    // The form opens ready to type into; Enter in either field signs in.
    StackView.onActivated: emailField.input.forceActiveFocus()

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: parent.width - 64
            x: 32
            spacing: 16

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                text: qsTr("登录")
                font.bold: true
                font.pixelSize: 18
                color: AppTheme.cardText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            AppLogo {
                Layout.alignment: Qt.AlignHCenter
                size: 100
                backgroundColor: AppTheme.lightGrey
                iconColor: AppTheme.primary
            }
            AppTitle {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 16
                title: qsTr("欢迎回来")
                subtitle: qsTr("请登录以继续使用")
                titleFontSize: 32
            }
            CustomTextField {
                id: emailField
                objectName: "loginEmailField"
                Layout.fillWidth: true
                label: qsTr("用户名")
                leadingIcon: AppIcons.person
                text: view.controller.loginEmail
                onTextChanged: view.controller.loginEmail = text
                problem: view.controller.validateUsername(text)
                onSubmitted: view.submit()
            }
            CustomTextField {
                id: passwordField
                objectName: "loginPasswordField"
                Layout.fillWidth: true
                label: qsTr("密码")
                leadingIcon: AppIcons.lock
                hideText: !view.controller.passwordVisible
                text: view.controller.loginPassword
                onTextChanged: view.controller.loginPassword = text
                problem: view.controller.validateLoginPassword(text)
                onSubmitted: view.submit()
                trailing: ToolButton {
                    id: loginToggle
                    objectName: "loginPasswordToggle"
                    Accessible.name: qsTr("显示或隐藏密码")
                    contentItem: AppIcon {
                        icon: view.controller.passwordVisible ? AppIcons.visibilityOff : AppIcons.visibility
                        size: 22
                        color: AppTheme.cardSubtleText
                    }
                    onClicked: view.controller.togglePasswordVisibility()
                    FocusRing { shown: loginToggle.visualFocus; cornerRadius: width / 2 }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                CheckBox {
                    id: rememberMe
                    objectName: "rememberMeBox"
                    scale: 1.1
                    checked: view.controller.rememberMe
                    Accessible.name: qsTr("记住我")
                    onToggled: view.controller.rememberMe = checked
                    FocusRing { shown: rememberMe.visualFocus }
                }
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("记住我")
                    font.pixelSize: 14
                    color: AppTheme.cardText
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: forgotButton
                    objectName: "forgotPasswordButton"
                    flat: true
                    text: qsTr("忘记密码?")
                    Accessible.name: text
                    Material.foreground: AppTheme.primary
                    onClicked: view.controller.forgotPassword()
                    FocusRing { shown: forgotButton.visualFocus }
                }
            }
            AppButton {
                objectName: "loginButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                label: view.busy ? qsTr("登录中...") : qsTr("登录")
                onClicked: view.submit()
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("还没有账号?")
                    font.pixelSize: 14
                    color: AppTheme.cardSubtleText
                }
                Button {
                    id: registerLink
                    objectName: "goRegisterButton"
                    flat: true
                    text: qsTr("注册")
                    Accessible.name: text
                    Material.foreground: AppTheme.primary
                    onClicked: Router.push("/register")
                    FocusRing { shown: registerLink.visualFocus }
                }
            }
        }
    }
}
