#pragma once

#include "advanced_settings_dialog.h"
#include "app/routes/route_controller.h"
#include "settings_services.h"
#include "shown_path_dialog.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include "app/models/json.h"
#include <QCoroTask>
#endif
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// The proxy address list's type, made known to QML so that the views that bind it are checked.
struct StringListModelForeign {
    Q_GADGET
    QML_FOREIGN(QStringListModel)
    QML_ANONYMOUS
};

// The settings tab: the core's ports, log level and LAN access (edited in the advanced
// dialog), the DNS and TUN sections, the data directory, the local proxy addresses and
// logout. Every change goes through the configuration manager into app_config.json; a
// running core sees it at its next start.
class SettingsController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")

    Q_PROPERTY(QString mixedPortText READ mixedPortText WRITE setMixedPortText NOTIFY mixedPortTextChanged)
    Q_PROPERTY(QString httpPortText READ httpPortText WRITE setHttpPortText NOTIFY httpPortTextChanged)
    Q_PROPERTY(QString socksPortText READ socksPortText WRITE setSocksPortText NOTIFY socksPortTextChanged)
    Q_PROPERTY(QString logLevel READ logLevel WRITE setLogLevel NOTIFY logLevelChanged)
    Q_PROPERTY(bool allowLan READ allowLan WRITE setAllowLan NOTIFY allowLanChanged)
    Q_PROPERTY(QStringListModel *proxyAddresses READ proxyAddressModel CONSTANT)
    Q_PROPERTY(bool isHelperInstalled READ isHelperInstalled NOTIFY isHelperInstalledChanged)
    Q_PROPERTY(bool isPasswordSet READ isPasswordSet NOTIFY isPasswordSetChanged)
    Q_PROPERTY(QString basePath READ basePath CONSTANT)
    // The open advanced dialog; null while none is open.
    Q_PROPERTY(AdvancedSettingsDialog *advancedDialog READ advancedDialog NOTIFY advancedDialogChanged)
    // The dialog asking to open the data directory by hand; empty while closed.
    Q_PROPERTY(ShownPathDialog manualPathDialog READ manualPathDialog NOTIFY manualPathDialogChanged)
    // The logout request is under way: the screen shows a spinner nobody can close.
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY loggingOutChanged)
    // The system starts the program at sign-in, as the system's own entry says.
    Q_PROPERTY(bool startWithSystem READ startWithSystem NOTIFY startWithSystemChanged)
    // The "语言" row: offered when the program hands the screen its language service.
    Q_PROPERTY(bool languageChoosable READ languageChoosable CONSTANT)
    // "跟随系统", then each language in its own words; the index of the one chosen.
    Q_PROPERTY(QStringList languageNames READ languageNames NOTIFY languageChanged)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY languageChanged)

public:
    static inline const QString kDefaultMixedPort = QStringLiteral("7892");
    static inline const QString kDefaultHttpPort = QStringLiteral("7890");
    static inline const QString kDefaultSocksPort = QStringLiteral("7891");
    static inline const QString kInvalidPortMessage
        = QStringLiteral(QT_TRANSLATE_NOOP("SettingsController", "请输入有效的端口号(1-65535)"));

    explicit SettingsController(SettingsServices services, QObject *parent = nullptr);
    ~SettingsController() override;

    void onClose() override;

    [[nodiscard]] QString mixedPortText() const { return m_mixedPortText; }
    [[nodiscard]] QString httpPortText() const { return m_httpPortText; }
    [[nodiscard]] QString socksPortText() const { return m_socksPortText; }
    [[nodiscard]] QString logLevel() const { return m_logLevel; }
    [[nodiscard]] bool allowLan() const { return m_allowLan; }
    [[nodiscard]] QStringListModel *proxyAddressModel() { return &m_proxyAddresses; }
    [[nodiscard]] QStringList proxyAddresses() const { return m_proxyAddresses.stringList(); }
    [[nodiscard]] bool isHelperInstalled() const { return m_isHelperInstalled; }
    [[nodiscard]] bool isPasswordSet() const { return m_isPasswordSet; }
    [[nodiscard]] QString basePath() const;
    [[nodiscard]] AdvancedSettingsDialog *advancedDialog() const { return m_advancedDialog; }
    [[nodiscard]] ShownPathDialog manualPathDialog() const { return m_manualPathDialog; }
    [[nodiscard]] bool loggingOut() const { return m_loggingOut; }
    [[nodiscard]] bool startWithSystem() const { return m_startWithSystem; }
    [[nodiscard]] bool languageChoosable() const { return m_services.language != nullptr; }
    [[nodiscard]] QStringList languageNames() const;
    [[nodiscard]] int languageIndex() const;
    // Stores the choice and switches the screens to it at once.
    Q_INVOKABLE void chooseLanguage(int index);

    void setMixedPortText(const QString &text);
    void setHttpPortText(const QString &text);
    void setSocksPortText(const QString &text);
    // An empty choice means "info".
    void setLogLevel(const QString &level);
    void setAllowLan(bool allow);

    Q_INVOKABLE void loadSettings();
    Q_INVOKABLE void checkHelperStatus();
    Q_INVOKABLE void checkPasswordStatus();
    Q_INVOKABLE void updateProxyAddresses();

    // Both report by notification. Invalid ports write nothing.
    Q_INVOKABLE void saveSettings();
    // The two sections replace the stored ones as a whole.
    void updateAdvancedConfig(const Json &dns, const Json &tun);
    // The three port texts as numbers, when each is a whole number from 1 to 65535.
    struct Ports {
        int mixed = 0;
        int http = 0;
        int socks = 0;
    };
    [[nodiscard]] std::optional<Ports> parsedPorts() const;
    // Shows "错误" / "请输入有效的端口号(1-65535)".
    void notifyInvalidPorts();

    Q_INVOKABLE void logout();
    // Copies the address of a line such as "http 127.0.0.1:7890".
    Q_INVOKABLE void copyToClipboard(const QString &line);
    // "复制路径" of the data-directory card and of the manual-path dialog.
    Q_INVOKABLE void copyBasePath();
    Q_INVOKABLE void openConfigDirectory();
    // The log viewer, over the home screen.
    Q_INVOKABLE void openLogs();
    Q_INVOKABLE void closeManualPathDialog();
    Q_INVOKABLE void copyManualPath();

    // Reads the system's entry again: the user may have removed it elsewhere (Task Manager, the
    // desktop's start-up settings) while the program ran.
    Q_INVOKABLE void refreshStartWithSystem();
    // Writes or removes the entry; a failure is reported and the switch shows what is there.
    Q_INVOKABLE void setStartWithSystem(bool enabled);

    // "设置" of a row of the core-settings card: the dialog on tab 0, 1 or 2.
    Q_INVOKABLE void openAdvancedSettings(int tab);
    // Closes the dialog without saving its DNS and TUN edits.
    Q_INVOKABLE void closeAdvancedSettings();

Q_SIGNALS:
    void mixedPortTextChanged();
    void httpPortTextChanged();
    void socksPortTextChanged();
    void logLevelChanged();
    void allowLanChanged();
    void isHelperInstalledChanged();
    void isPasswordSetChanged();
    void advancedDialogChanged();
    void manualPathDialogChanged();
    void loggingOutChanged();
    void startWithSystemChanged();
    void languageChanged();

protected:
    // Loads the settings, the password state and the address list.
    void onFirstFrame() override;

private:
    QCoro::Task<> doLogout();
    QCoro::Task<> doOpenConfigDirectory();

    SettingsServices m_services;
    QString m_mixedPortText;
    QString m_httpPortText;
    QString m_socksPortText;
    QString m_logLevel = QStringLiteral("info");
    bool m_allowLan = true;
    QStringListModel m_proxyAddresses;
    bool m_isHelperInstalled = false;
    bool m_isPasswordSet = false;
    QPointer<AdvancedSettingsDialog> m_advancedDialog;
    ShownPathDialog m_manualPathDialog;
    bool m_loggingOut = false;
    bool m_startWithSystem = false;
    bool m_closed = false;
};
