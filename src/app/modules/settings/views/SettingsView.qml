import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Settings

// The settings tab: the core's settings card, the start with the system, the data directory, the
// logs, the local proxy addresses and logout; the advanced dialog, the manual-path dialog and the logout
// spinner on top.
Rectangle {
    id: view
    objectName: "settingsView"
    required property SettingsController controller
    color: AppTheme.pageBackground

    // The controller loads its values once the first frame is on screen.
    FirstFrameWatch {
        done: view.controller.firstFrameSeen
        onFrameSeen: view.controller.firstFrame()
    }
    // The tab is built each time it is chosen, over the same controller: the entry may have been
    // removed elsewhere while the tab was away.
    Component.onCompleted: {
        if (view.controller.firstFrameSeen)
            view.controller.refreshStartWithSystem()
    }

    ScrollView {
        id: scroll
        objectName: "settingsContent"
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 32

        ColumnLayout {
            id: column
            width: scroll.availableWidth - 32
            x: 16
            y: 16
            spacing: 0

            Text {
                textFormat: Text.PlainText
                objectName: "settingsTitle"
                text: qsTr("设置")
                font.pixelSize: 24
                font.bold: true
                color: AppTheme.text
            }
            Item { implicitHeight: 24 }

            MihomoSettingsSection {
                objectName: "mihomoSettingsSection"
                Layout.fillWidth: true
                onOpenRequested: (tab) => { view.controller.openAdvancedSettings(tab) }
            }
            Item { implicitHeight: 16 }

            StartupSection {
                objectName: "startupSection"
                Layout.fillWidth: true
                startsWithSystem: view.controller.startWithSystem
                onToggleRequested: (on) => { view.controller.setStartWithSystem(on) }
            }
            Item { implicitHeight: 16 }

            LanguageSection {
                objectName: "languageSection"
                Layout.fillWidth: true
                visible: view.controller.languageChoosable
                names: view.controller.languageNames
                chosen: view.controller.languageIndex
                onChooseRequested: (index) => { view.controller.chooseLanguage(index) }
            }
            Item { implicitHeight: 16; visible: view.controller.languageChoosable }

            ConfigDirectorySection {
                objectName: "configDirectorySection"
                Layout.fillWidth: true
                basePath: view.controller.basePath
                onOpenRequested: view.controller.openConfigDirectory()
                onCopyRequested: view.controller.copyBasePath()
            }
            Item { implicitHeight: 16 }

            LogsSection {
                objectName: "logsSection"
                Layout.fillWidth: true
                onOpenRequested: view.controller.openLogs()
            }
            Item { implicitHeight: 16 }

            ProxyAddressesSection {
                objectName: "proxyAddressesSection"
                Layout.fillWidth: true
                addresses: view.controller.proxyAddresses
                onCopyRequested: (address) => { view.controller.copyToClipboard(address) }
            }
            Item { implicitHeight: 24 }

            Button {
                id: logoutButton

                topInset: 0

                bottomInset: 0
                objectName: "logoutButton"
                Layout.fillWidth: true
                Accessible.name: qsTr("退出登录")
                padding: 16
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: qsTr("退出登录")
                    color: "white"
                    font.pixelSize: 16
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 8
                    color: logoutButton.down ? "#C62828" : "#F44336"
                }
                onClicked: view.controller.logout()
                FocusRing { shown: logoutButton.visualFocus; cornerRadius: 8 }
            }
            Item { implicitHeight: 32 }
        }
    }

    AdvancedSettingsDialogView {
        dialogState: view.controller.advancedDialog
    }

    ManualPathDialog {
        controller: view.controller
    }

    // The logout request: nothing closes it but its end.
    Popup {
        objectName: "logoutSpinner"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        Overlay.modal: Rectangle { color: AppTheme.modalDim }
        closePolicy: Popup.NoAutoClose
        visible: view.controller.loggingOut
        padding: 24
        background: Rectangle { radius: 12; color: AppTheme.surface }
        contentItem: BusyIndicator { running: true }
    }
}
