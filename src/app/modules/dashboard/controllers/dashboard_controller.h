#pragma once

#include "account_links.h"
#include "app/routes/route_controller.h"
#include "security_trust_dialog.h"
#include "speed_history.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include "app/models/user_model.h"
#include "dashboard_services.h"
#include <QCoroTask>
#endif
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class DashboardBackend;
class SecurityHelper;
namespace dashboard
{
class ScopeExit;
}

// The dashboard: starts and stops the proxy through the task queue, flips the system proxy
// and TUN switches, changes the mode, watches the core (status every 3 s, traffic every
// second), restarts a core that died (three times at most, 120 s apart), and shows the
// account's allowance with links to the account's pages. Every wait runs on the injected
// clock; a delayed step finds the controller gone and does nothing.
//
// One face for the screen, its work in one file per concern: dashboard_controller.cpp (state,
// initialisation, the selected node), dashboard_proxy_control.cpp, dashboard_monitoring.cpp
// (monitors, automatic and manual restart) and dashboard_account.cpp; the traffic arithmetic
// is traffic_allowance.
class DashboardController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")

    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
    Q_PROPERTY(QString userAccount READ userAccount NOTIFY userAccountChanged)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY expiryTextChanged)
    Q_PROPERTY(QString usedTrafficText READ usedTrafficText NOTIFY usedTrafficTextChanged)
    Q_PROPERTY(QString totalTrafficText READ totalTrafficText NOTIFY totalTrafficTextChanged)
    Q_PROPERTY(QString trafficPercentText READ trafficPercentText NOTIFY trafficPercentTextChanged)
    Q_PROPERTY(bool isLoadingUserInfo READ isLoadingUserInfo NOTIFY isLoadingUserInfoChanged)
    Q_PROPERTY(bool hasUserInfo READ hasUserInfo NOTIFY userInfoChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QStringList proxyAddresses READ proxyAddresses NOTIFY proxyAddressesChanged)
    Q_PROPERTY(QString proxyMode READ proxyMode NOTIFY proxyModeChanged)
    Q_PROPERTY(bool systemProxyEnabled READ systemProxyEnabled NOTIFY systemProxyEnabledChanged)
    Q_PROPERTY(bool tunModeEnabled READ tunModeEnabled NOTIFY tunModeEnabledChanged)
    Q_PROPERTY(QString selectedNodeName READ selectedNodeName NOTIFY selectedNodeNameChanged)
    Q_PROPERTY(QStringList activityLog READ activityLog NOTIFY activityLogChanged)
    Q_PROPERTY(bool isInitializing READ isInitializing NOTIFY isInitializingChanged)
    Q_PROPERTY(QString uploadSpeed READ uploadSpeed NOTIFY uploadSpeedChanged)
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(QString uploadTotal READ uploadTotal NOTIFY uploadTotalChanged)
    Q_PROPERTY(QString downloadTotal READ downloadTotal NOTIFY downloadTotalChanged)
    Q_PROPERTY(bool isTrafficMonitoring READ isTrafficMonitoring NOTIFY isTrafficMonitoringChanged)
    // The speed graph's last minute; kept while the tab is away, cleared when monitoring stops.
    Q_PROPERTY(SpeedHistory *speedHistory READ speedHistory CONSTANT)
    Q_PROPERTY(QString serviceStatusText READ serviceStatusText NOTIFY serviceStatusTextChanged)
    Q_PROPERTY(QString serviceStatusColor READ serviceStatusColor NOTIFY serviceStatusColorChanged)
    Q_PROPERTY(QString serviceStatusDetail READ serviceStatusDetail NOTIFY serviceStatusDetailChanged)
    Q_PROPERTY(bool isServiceAvailable READ isServiceAvailable NOTIFY isServiceAvailableChanged)
    Q_PROPERTY(bool autoRestartEnabled READ autoRestartEnabled CONSTANT)
    Q_PROPERTY(QString noNodeText READ noNodeText CONSTANT)
    // The trust dialog the screen hosts; none when the controller runs without one (tests).
    Q_PROPERTY(SecurityTrustDialog *trustDialog READ trustDialog CONSTANT)

public:
    static inline const QString kNoNodeText = QStringLiteral("未选节点,点击加速自动获取");
    static constexpr int kMaxLogLines = 100;
    static constexpr int kMaxAutoRestarts = 3;
    static constexpr std::chrono::milliseconds kStatusPeriod { 3000 };
    static constexpr std::chrono::milliseconds kTrafficPeriod { 1000 };
    static constexpr std::chrono::seconds kRestartCooldown { 120 };
    static constexpr std::chrono::milliseconds kProbeTimeout { 3000 };
    // A live core that leaves this many status requests in a row without a reply has hung:
    // it counts as not usable, and the automatic restart takes over.
    static constexpr int kMaxUnansweredProbes = 3;
    static constexpr std::chrono::milliseconds kRetryDelay { 1000 };
    static constexpr std::chrono::milliseconds kAfterManualRestart { 2000 };
    static constexpr std::chrono::milliseconds kStopGuard { 3000 };
    static constexpr std::chrono::milliseconds kLateSystemProxy { 3000 };
    static constexpr std::chrono::milliseconds kSwitchGuard { 500 };
    static constexpr std::chrono::milliseconds kFirstFrameDelay { 100 };

    explicit DashboardController(DashboardServices services, QObject *parent = nullptr);
    ~DashboardController() override;

    void onClose() override;

    // Takes over the services built for this controller alone, so that they live as long as it.
    void adopt(std::unique_ptr<SecurityHelper> security, std::unique_ptr<DashboardBackend> backend,
        SecurityTrustDialog *trustDialog);
    [[nodiscard]] SecurityTrustDialog *trustDialog() const { return m_trustDialog; }

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] bool isStopping() const { return m_isStopping; }
    [[nodiscard]] QString userAccount() const { return m_userAccount; }
    [[nodiscard]] QString expiryText() const { return m_expiryText; }
    [[nodiscard]] QString usedTrafficText() const { return m_usedTrafficText; }
    [[nodiscard]] QString totalTrafficText() const { return m_totalTrafficText; }
    [[nodiscard]] QString trafficPercentText() const { return m_trafficPercentText; }
    [[nodiscard]] bool isLoadingUserInfo() const { return m_isLoadingUserInfo; }
    [[nodiscard]] bool hasUserInfo() const { return m_userInfo.has_value(); }
    [[nodiscard]] const std::optional<UserModel> &userInfo() const { return m_userInfo; }
    [[nodiscard]] bool isStarting() const { return m_isStarting; }
    [[nodiscard]] QString statusMessage() const { return m_statusMessage; }
    [[nodiscard]] QStringList proxyAddresses() const { return m_proxyAddresses; }
    [[nodiscard]] QString proxyMode() const { return m_proxyMode; }
    [[nodiscard]] bool systemProxyEnabled() const { return m_systemProxyEnabled; }
    [[nodiscard]] bool tunModeEnabled() const { return m_tunModeEnabled; }
    [[nodiscard]] QString selectedNodeName() const { return m_selectedNodeName; }
    [[nodiscard]] QStringList activityLog() const { return m_activityLog; }
    [[nodiscard]] bool isInitializing() const { return m_isInitializing; }
    [[nodiscard]] QString uploadSpeed() const { return m_uploadSpeed; }
    [[nodiscard]] QString downloadSpeed() const { return m_downloadSpeed; }
    [[nodiscard]] QString uploadTotal() const { return m_uploadTotal; }
    [[nodiscard]] QString downloadTotal() const { return m_downloadTotal; }
    [[nodiscard]] SpeedHistory *speedHistory() { return &m_speedHistory; }
    [[nodiscard]] bool isTrafficMonitoring() const { return m_isTrafficMonitoring; }
    [[nodiscard]] QString serviceStatusText() const { return m_serviceStatusText; }
    [[nodiscard]] QString serviceStatusColor() const { return m_serviceStatusColor; }
    [[nodiscard]] QString serviceStatusDetail() const { return m_serviceStatusDetail; }
    [[nodiscard]] bool isServiceAvailable() const { return m_isServiceAvailable; }
    [[nodiscard]] bool autoRestartEnabled() const { return m_autoRestartEnabled; }
    [[nodiscard]] QString noNodeText() const { return kNoNodeText; }
    [[nodiscard]] int autoRestartAttempts() const { return m_autoRestartAttempts; }
    [[nodiscard]] bool isAutoRestarting() const { return m_isAutoRestarting; }

    // The application came back to the foreground.
    Q_INVOKABLE void onResumed();

    Q_INVOKABLE void startProxy();
    Q_INVOKABLE void stopProxy();
    // The power button, and the tray's connect entry: stops a running proxy, starts a stopped
    // one, and does nothing while a start or a stop is under way.
    Q_INVOKABLE void togglePower();
    Q_INVOKABLE void toggleSystemProxy(bool enable);
    Q_INVOKABLE void toggleTunMode(bool enable);
    Q_INVOKABLE void setProxyMode(const QString &mode);
    Q_INVOKABLE void refreshProxy();
    Q_INVOKABLE void resetTrafficStats();
    Q_INVOKABLE void loadSelectedNode();
    Q_INVOKABLE void clearSelectedNode();
    // The nodes screen's choice, shown as the selected node at once.
    void setSelectedNodeName(const QString &name);
    Q_INVOKABLE void showProxyNodeList();

    Q_INVOKABLE void fetchUserInfo();
    Q_INVOKABLE void refreshUserInfo();
    Q_INVOKABLE void rechargeAccount();
    Q_INVOKABLE void showTutorial();
    Q_INVOKABLE void shareReferralLink();
    Q_INVOKABLE void contactSupport();

    // Appends a time-stamped line to the activity log (100 lines at most).
    void addLog(const QString &message);
    void updateUserInfoDisplay(const UserModel &user);
    [[nodiscard]] static QString formatTraffic(qint64 bytes);
    void updateProxyAddresses();

Q_SIGNALS:
    void isRunningChanged();
    void isStoppingChanged();
    void userAccountChanged();
    void expiryTextChanged();
    void usedTrafficTextChanged();
    void totalTrafficTextChanged();
    void trafficPercentTextChanged();
    void isLoadingUserInfoChanged();
    void userInfoChanged();
    void isStartingChanged();
    void statusMessageChanged();
    void proxyAddressesChanged();
    void proxyModeChanged();
    void systemProxyEnabledChanged();
    void tunModeEnabledChanged();
    void selectedNodeNameChanged();
    void activityLogChanged();
    void isInitializingChanged();
    void uploadSpeedChanged();
    void downloadSpeedChanged();
    void uploadTotalChanged();
    void downloadTotalChanged();
    void isTrafficMonitoringChanged();
    void serviceStatusTextChanged();
    void serviceStatusColorChanged();
    void serviceStatusDetailChanged();
    void isServiceAvailableChanged();

protected:
    // The initialisation starts 100 ms later.
    void onFirstFrame() override;

private:
    // Lifecycle. The do… coroutines report the failure of their body (the next one down) and
    // never throw.
    QCoro::Task<> doFirstFrame();
    QCoro::Task<> initializeAndLoadSettings();
    QCoro::Task<> loadInitialUserInfo();
    QCoro::Task<> initializeServiceStatus();
    QCoro::Task<> showInitialServiceStatus();
    QCoro::Task<> readInitialSwitches();

    // Proxy control.
    QCoro::Task<> doStartProxy();
    QCoro::Task<> startChecked(dashboard::ScopeExit &endChecks);
    QCoro::Task<> executeProxyStartTask();
    QCoro::Task<> submitProxyStartTask();
    // What follows a start that failed: the automatic restart when it may run, else the dialog.
    enum class AfterFailedStart { autoRestart, tell };
    void failStart(const QString &logLine, const QString &dialogMessage, AfterFailedStart next);
    QCoro::Task<> doStopProxy();
    QCoro::Task<> submitProxyStopTask();
    QCoro::Task<> doToggleSystemProxy(bool enable);
    QCoro::Task<> switchSystemProxy(bool enable);
    QCoro::Task<> doToggleTunMode(bool enable);
    QCoro::Task<> switchTunMode(bool enable);
    QCoro::Task<> doSetProxyMode(QString mode);
    QCoro::Task<> switchProxyMode(QString mode);
    QCoro::Task<> doResetTrafficStats();
    QCoro::Task<> submitTrafficReset();
    QCoro::Task<> doLoadSelectedNode();
    [[nodiscard]] bool sameKindTaskRunning(const QString &name, const QString &idPart);

    // Monitoring and restart.
    void startTrafficMonitor();
    void stopTrafficMonitor();
    QCoro::Task<> updateTrafficInfo();
    void startServiceStatusMonitor();
    void stopServiceStatusMonitor();
    QCoro::Task<> updateServiceStatusInfo();
    QCoro::Task<> refreshServiceStatus();
    // One periodic monitor: its period, its generation counter, how it stops and what a tick does.
    struct Monitor {
        std::chrono::milliseconds period;
        quint64 DashboardController::*generation;
        void (DashboardController::*stop)();
        QCoro::Task<> (DashboardController::*tick)();
        QString tickName;
    };
    QCoro::Task<> monitorLoop(Monitor monitor, quint64 generation);
    QCoro::Task<bool> checkServiceStatusRealTime();
    QCoro::Task<> syncActualProxyStates();
    void onProcessExit();
    QCoro::Task<> handleAutoRestart();
    void onAutoRestartComplete(bool success, const QString &message);
    void resetAutoRestartState();
    QCoro::Task<> showKernelConnectionFailedDialog();
    QCoro::Task<> showKernelNotStartedDialog();
    QCoro::Task<> performManualRestart();
    QCoro::Task<> afterManualRestart(bool success, QString message);

    // Account.
    QCoro::Task<> doFetchUserInfo();
    QCoro::Task<> loadUserInfo();
    QCoro::Task<> doRefreshUserInfo();

    // Runs `action` after `delay` on the clock unless the controller is gone by then.
    void later(std::chrono::milliseconds delay, std::function<void(DashboardController &)> action);
    [[nodiscard]] QString taskId(const QString &prefix) const;
    void notifyError(const QString &title, const QString &message);
    void showErrorDialog(QString message, QString title);

    void setIsRunning(bool value);
    void setIsStopping(bool value);

    DashboardServices m_services;
    std::unique_ptr<SecurityHelper> m_ownedSecurity;
    std::unique_ptr<DashboardBackend> m_ownedBackend;
    SecurityTrustDialog *m_trustDialog = nullptr;
    AccountLinks m_links;

    bool m_isRunning = false;
    bool m_isStopping = false;
    QString m_userAccount;
    QString m_expiryText;
    QString m_usedTrafficText;
    QString m_totalTrafficText;
    QString m_trafficPercentText;
    bool m_isLoadingUserInfo = false;
    std::optional<UserModel> m_userInfo;
    bool m_isStarting = false;
    QString m_statusMessage;
    QStringList m_proxyAddresses;
    QString m_proxyMode = QStringLiteral("Rule");
    bool m_systemProxyEnabled = false;
    bool m_tunModeEnabled = false;
    QString m_selectedNodeName = kNoNodeText;
    QStringList m_activityLog;
    bool m_isInitializing = true;
    QString m_uploadSpeed = QStringLiteral("0 B/s");
    QString m_downloadSpeed = QStringLiteral("0 B/s");
    QString m_uploadTotal = QStringLiteral("0 B");
    QString m_downloadTotal = QStringLiteral("0 B");
    SpeedHistory m_speedHistory { this };
    bool m_isTrafficMonitoring = false;
    QString m_serviceStatusText;
    QString m_serviceStatusColor;
    QString m_serviceStatusDetail;
    bool m_isServiceAvailable = false;
    const bool m_autoRestartEnabled = true;

    // The two periodic monitors: a running loop carries the generation it was started with and
    // ends when the generation moves on (stop, restart, close).
    bool m_trafficTimerRunning = false;
    quint64 m_trafficGeneration = 0;
    bool m_statusTimerRunning = false;
    quint64 m_statusGeneration = 0;
    int m_autoRestartAttempts = 0;
    // Status requests in a row that the live core left without a reply.
    int m_unansweredProbes = 0;
    std::optional<QDateTime> m_lastAutoRestartTime;
    bool m_isAutoRestarting = false;
    bool m_isTunSwitching = false;
    bool m_isTogglingTun = false;
    bool m_isTogglingSystemProxy = false;
    bool m_closed = false;
};
