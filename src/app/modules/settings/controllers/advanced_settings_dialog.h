#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include "app/models/json.h"
#endif

class AppConfigManager;
class SettingsController;
// The controller property needs the whole type in the generated code.
Q_MOC_INCLUDE("settings_controller.h")

// The state of the three-tab advanced dialog while it is open: the DNS and TUN switches and
// texts, taken from the configuration when it opens, and the save that checks the ports and
// builds the two sections. The mixed port, log level and LAN flag belong to the settings
// controller; the dialog only passes choices on to it.
class AdvancedSettingsDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through the settings controller")

    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool dnsEnabled READ dnsEnabled WRITE setDnsEnabled NOTIFY dnsEnabledChanged)
    Q_PROPERTY(QString enhancedMode READ enhancedMode WRITE setEnhancedMode NOTIFY enhancedModeChanged)
    Q_PROPERTY(bool tunEnabled READ tunEnabled WRITE setTunEnabled NOTIFY tunEnabledChanged)
    Q_PROPERTY(bool autoRoute READ autoRoute WRITE setAutoRoute NOTIFY autoRouteChanged)
    Q_PROPERTY(bool autoDetectInterface READ autoDetectInterface WRITE setAutoDetectInterface NOTIFY
            autoDetectInterfaceChanged)
    Q_PROPERTY(QString tunStack READ tunStack WRITE setTunStack NOTIFY tunStackChanged)
    Q_PROPERTY(QString dnsServersText READ dnsServersText WRITE setDnsServersText NOTIFY dnsServersTextChanged)
    Q_PROPERTY(
        QString excludeAddressText READ excludeAddressText WRITE setExcludeAddressText NOTIFY excludeAddressTextChanged)
    // What the basic tab shows: the values of the moment the dialog opened.
    Q_PROPERTY(QString openedLogLevel READ openedLogLevel CONSTANT)
    Q_PROPERTY(bool openedAllowLan READ openedAllowLan CONSTANT)
    Q_PROPERTY(SettingsController *controller READ controller CONSTANT)

public:
    static inline const QString kRecommendedStack = QStringLiteral("gvisor");
    static inline const QString kDefaultExcludeText = QStringLiteral("1.0.0.0/8,2.0.0.0/7");
    static inline const QStringList kDefaultNameservers { QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8") };
    static inline const QStringList kDefaultExcludeAddresses { QStringLiteral("1.0.0.0/8"),
        QStringLiteral("2.0.0.0/7") };

    using LogLevelAction = std::function<void(const QString &)>;
    using LanAction = std::function<void(bool)>;

    AdvancedSettingsDialog(int tab, QString logLevel, bool allowLan, LogLevelAction onLogLevel, LanAction onLan,
        SettingsController &controller, const AppConfigManager &configManager, QObject *parent = nullptr);

    [[nodiscard]] int tab() const { return m_tab; }
    [[nodiscard]] bool dnsEnabled() const { return m_dnsEnabled; }
    [[nodiscard]] QString enhancedMode() const { return m_enhancedMode; }
    [[nodiscard]] bool tunEnabled() const { return m_tunEnabled; }
    [[nodiscard]] bool autoRoute() const { return m_autoRoute; }
    [[nodiscard]] bool autoDetectInterface() const { return m_autoDetectInterface; }
    [[nodiscard]] QString tunStack() const { return m_tunStack; }
    [[nodiscard]] QString dnsServersText() const { return m_dnsServersText; }
    [[nodiscard]] QString excludeAddressText() const { return m_excludeAddressText; }
    [[nodiscard]] QString openedLogLevel() const { return m_openedLogLevel; }
    [[nodiscard]] bool openedAllowLan() const { return m_openedAllowLan; }
    [[nodiscard]] SettingsController *controller() const { return &m_controller; }

    void setTab(int tab);
    void setDnsEnabled(bool value);
    // A choice of none is ignored.
    void setEnhancedMode(const QString &mode);
    void setTunEnabled(bool value);
    void setAutoRoute(bool value);
    void setAutoDetectInterface(bool value);
    void setTunStack(const QString &stack);
    void setDnsServersText(const QString &text);
    void setExcludeAddressText(const QString &text);

    // The basic tab's drop-down and switch: handed to the controller at once.
    Q_INVOKABLE void chooseLogLevel(const QString &level);
    Q_INVOKABLE void chooseAllowLan(bool allow);

    // "确定": false (and the dialog stays open) when a port is invalid; otherwise both saves
    // run and the dialog asks to be closed.
    Q_INVOKABLE bool save();

    // The sections a save writes, exactly these keys in this order.
    [[nodiscard]] Json dnsSection() const;
    [[nodiscard]] Json tunSection() const;
    // Entries split at ",", trimmed, empty ones dropped; `fallback` when none remains.
    [[nodiscard]] static QStringList splitList(const QString &text, const QStringList &fallback);

Q_SIGNALS:
    void tabChanged();
    void dnsEnabledChanged();
    void enhancedModeChanged();
    void tunEnabledChanged();
    void autoRouteChanged();
    void autoDetectInterfaceChanged();
    void tunStackChanged();
    void dnsServersTextChanged();
    void excludeAddressTextChanged();
    // The dialog has saved and should close.
    void closeRequested();

private:
    void loadFrom(const AppConfigManager &configManager);

    SettingsController &m_controller;
    LogLevelAction m_onLogLevel;
    LanAction m_onLan;
    QString m_openedLogLevel;
    bool m_openedAllowLan;
    int m_tab = 0;
    bool m_dnsEnabled = true;
    QString m_enhancedMode = QStringLiteral("fake-ip");
    bool m_tunEnabled = false;
    bool m_autoRoute = true;
    bool m_autoDetectInterface = true;
    QString m_tunStack = QStringLiteral("system");
    QString m_dnsServersText;
    QString m_excludeAddressText;
};
