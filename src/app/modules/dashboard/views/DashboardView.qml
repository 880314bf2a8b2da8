pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelmar.Theme
import Kelmar.Widgets
import Kelmar.Dashboard

// The dashboard tab: account card, shortcuts, power button with the service status, the
// selected node and, while the proxy runs, its controls, traffic and version.
Rectangle {
    id: view
    objectName: "dashboardView"
    required property DashboardController controller
    color: AppTheme.pageBackground

    // The controller starts its initialisation once the first frame is on screen.
    FirstFrameWatch {
        done: view.controller.firstFrameSeen
        onFrameSeen: view.controller.firstFrame()
    }
    Connections {
        target: Application
        function onStateChanged() {
            if (Application.state === Qt.ApplicationActive) {
                view.controller.onResumed()
            }
        }
    }

    component Card: Rectangle {
        radius: 16
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.lightGrey
    }

    Column {
        objectName: "dashboardInitializing"
        anchors.centerIn: parent
        visible: view.controller.isInitializing
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            radius: 20
            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.1)
            AppIcon { anchors.centerIn: parent; icon: AppIcons.globe; size: 40; color: AppTheme.primary }
        }
        Item { width: 1; height: 24 }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("正在初始化...")
            font.pixelSize: 18
            font.bold: true
            color: AppTheme.text
        }
        Item { width: 1; height: 16 }
        ProgressBar {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            indeterminate: true
        }
    }

    ScrollView {
        id: scroll
        objectName: "dashboardContent"
        anchors.fill: parent
        visible: !view.controller.isInitializing
        contentWidth: availableWidth
        // 8 above the first card and 8 below the last, inside the scroll range.
        contentHeight: dashboardColumn.implicitHeight + 16

        ColumnLayout {
            id: dashboardColumn
            width: scroll.availableWidth - 32
            x: 16
            y: 8
            spacing: 16

            // Account card.
            Rectangle {
                objectName: "accountCard"
                Layout.fillWidth: true
                implicitHeight: accountRow.implicitHeight + 32
                radius: 16
                color: "#5E90E0"
                RowLayout {
                    id: accountRow
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 16
                    Rectangle {
                        width: 64
                        height: 64
                        radius: 32
                        color: Qt.rgba(1, 1, 1, 0.7)
                        AppIcon { anchors.centerIn: parent; icon: AppIcons.person; size: 40; color: "white" }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            objectName: "userAccountText"
                            Layout.fillWidth: true
                            text: view.controller.userAccount
                            color: "white"; font.pixelSize: 18; font.bold: true; elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "expiryText"
                            text: qsTr("到期时间: %1").arg(view.controller.expiryText)
                            color: "white"; font.pixelSize: 14
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "trafficText"
                            text: qsTr("用户流量: %1 / %2 (%3)").arg(view.controller.usedTrafficText)
                                .arg(view.controller.totalTrafficText).arg(view.controller.trafficPercentText)
                            color: "white"; font.pixelSize: 14
                        }
                    }
                    ToolButton {
                        id: refreshUserButton
                        objectName: "refreshUserButton"
                        Accessible.name: qsTr("刷新用户信息")
                        contentItem: AppIcon { icon: AppIcons.refresh; color: "white" }
                        onClicked: view.controller.refreshUserInfo()
                        FocusRing { shown: refreshUserButton.visualFocus; cornerRadius: width / 2 }
                    }
                }
            }

            // Shortcut row.
            RowLayout {
                Layout.fillWidth: true
                Repeater {
                    model: [
                        { key: "support", label: qsTr("在线客服"), icon: AppIcons.headset },
                        { key: "referral", label: qsTr("推广地址"), icon: AppIcons.share },
                        { key: "tutorial", label: qsTr("使用教程"), icon: AppIcons.helpOutline },
                        { key: "recharge", label: qsTr("充值续费"), icon: AppIcons.wallet }
                    ]
                    delegate: Item {
                        id: shortcut
                        required property var modelData
                        objectName: "shortcut_" + modelData.key
                        Layout.fillWidth: true
                        implicitHeight: shortcutColumn.implicitHeight
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.focusable: true
                        Accessible.onPressAction: open()
                        activeFocusOnTab: true
                        Keys.onSpacePressed: open()
                        Keys.onReturnPressed: open()
                        Keys.onEnterPressed: open()
                        function open() {
                            const c = view.controller
                            if (shortcut.modelData.key === "support") c.contactSupport()
                            else if (shortcut.modelData.key === "referral") c.shareReferralLink()
                            else if (shortcut.modelData.key === "tutorial") c.showTutorial()
                            else c.rechargeAccount()
                        }
                        Column {
                            id: shortcutColumn
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 64; height: 64; radius: 16
                                color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.1)
                                AppIcon { anchors.centerIn: parent; icon: shortcut.modelData.icon; size: 28; color: AppTheme.primary }
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: shortcut.modelData.label; font.pixelSize: 14; color: AppTheme.text
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: shortcut.open()
                        }
                        FocusRing { shown: shortcut.activeFocus; cornerRadius: 16 }
                    }
                }
            }

            // Main card.
            Card {
                objectName: "mainCard"
                Layout.fillWidth: true
                implicitHeight: mainColumn.implicitHeight + 40
                Column {
                    id: mainColumn
                    anchors.centerIn: parent
                    spacing: 16
                    PowerButton {
                        objectName: "powerButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        running: view.controller.isRunning
                        stopping: view.controller.isStopping
                        starting: view.controller.isStarting
                        onClicked: view.controller.togglePower()
                    }
                    ServiceStatusWidget {
                        objectName: "serviceStatus"
                        anchors.horizontalCenter: parent.horizontalCenter
                        statusText: view.controller.serviceStatusText !== ""
                            ? view.controller.serviceStatusText : qsTr("检查服务状态中...")
                        statusColor: view.controller.serviceStatusColor !== ""
                            ? view.controller.serviceStatusColor : "#6B7280"
                        detailText: view.controller.serviceStatusDetail
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "statusMessage"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: text !== ""
                        text: view.controller.statusMessage
                        font.pixelSize: 14
                        font.bold: true
                        color: view.controller.isStarting ? AppTheme.primary
                            : view.controller.isRunning ? "#2E7D32" : AppTheme.text
                    }
                }
            }

            // Node card.
            Card {
                Layout.fillWidth: true
                implicitHeight: nodeSelector.implicitHeight + 2
                NodeSelector {
                    id: nodeSelector
                    objectName: "nodeSelector"
                    anchors.fill: parent
                    anchors.margins: 1
                    // The card draws the box: the selector's own corners would cut its border.
                    color: "transparent"
                    label: view.controller.selectedNodeName
                    noNodeText: view.controller.noNodeText
                    onChooseRequested: view.controller.showProxyNodeList()
                    onClearRequested: view.controller.clearSelectedNode()
                }
            }

            // Running section: it exists only while the proxy runs.
            Repeater {
                model: view.controller.isRunning ? 1 : 0
                delegate: ColumnLayout {
                    objectName: "runningSection"
                    Layout.fillWidth: true
                    spacing: 16
                    Card {
                        Layout.fillWidth: true
                        implicitHeight: panel.implicitHeight + 32
                        ProxyControlPanel {
                            id: panel
                            objectName: "proxyControlPanel"
                            anchors.fill: parent
                            anchors.margins: 16
                            mode: view.controller.proxyMode
                            systemProxy: view.controller.systemProxyEnabled
                            tun: view.controller.tunModeEnabled
                            onModeRequested: (mode) => view.controller.setProxyMode(mode)
                            onSystemProxyRequested: (on) => view.controller.toggleSystemProxy(on)
                            onTunRequested: (on) => view.controller.toggleTunMode(on)
                        }
                    }
                    TrafficMonitor {
                        objectName: "trafficMonitor"
                        Layout.fillWidth: true
                        controller: view.controller
                    }
                    VersionInfo {
                        objectName: "versionInfo"
                        Layout.alignment: Qt.AlignHCenter
                        prefix: qsTr("版本号: ")
                        version: "2.2.3"
                    }
                }
            }
        }
    }

    SecurityTrustDialogHost {
        objectName: "securityTrustDialogHost"
        service: view.controller.trustDialog
    }
}
