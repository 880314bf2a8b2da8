#pragma once

#include "app/routes/route_controller.h"

// moc cannot read the C++20 library headers these pull in, and needs nothing of them.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <tuple>

class ApiService;
class AppConfigManager;
class AppDialogs;
class AppLogger;
class Clock;
class ErrorHandlerService;
class PortUtils;
class Router;
class SharedPreferencesUtil;
class UrlLauncher;

// The welcome screen's start-up checks, in a fixed order: free local proxy ports stored in
// the configuration, the account client readied, a newer release offered, the login state
// decided (which replaces the route stack with home or login), then the system configuration
// and, for a signed-in user, the node list fetched in the background. An unexpected failure
// shows an error dialog whose button runs the whole sequence again.
class WelcomeController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged)

public:
    static constexpr int kDefaultHttpPort = 7890;
    static constexpr int kDefaultSocksPort = 7891;
    static constexpr int kDefaultMixedPort = 7892;
    // Where every free-port search starts.
    static constexpr int kSearchStart = 7890;
    static constexpr int kMaxPortPasses = 3;
    static constexpr std::chrono::milliseconds kStepPause { 300 };

    // Everything the sequence uses; all of it outlives the controller, because the last steps
    // run on after the welcome screen (and with it the controller) has gone.
    struct Services {
        Router &router;
        AppDialogs &dialogs;
        AppLogger &logger;
        Clock &clock;
        AppConfigManager &config;
        ApiService &api;
        SharedPreferencesUtil &preferences;
        PortUtils &ports;
        ErrorHandlerService &errors;
        UrlLauncher &urls;
    };

    explicit WelcomeController(Services services, QObject *parent = nullptr);

    [[nodiscard]] QString statusText() const { return m_statusText; }
    [[nodiscard]] bool loggedIn() const { return m_loggedIn; }

    // The start hook: runs the sequence without waiting for it.
    void start();
    // Entering the route starts the checks at once.
    void onInit() override { start(); }
    [[nodiscard]] int portAttempts() const { return m_portAttempts; }

    // Whether `latest` is a later release than the app's own version.
    [[nodiscard]] static bool _isVersionNewer(const QString &latest);

#ifndef Q_MOC_RUN
    // One pass of the port set-up (it may run further passes itself). Never fails.
    QCoro::Task<> _detectAndSetupPorts();
#endif
    void _launchURL(const QString &link);

Q_SIGNALS:
    void statusTextChanged();
    void loggedInChanged();

protected:
#ifndef Q_MOC_RUN
    // Readies the account client; a seam for tests of a failing step.
    virtual QCoro::Task<> initializeApi();
#endif

private:
#ifndef Q_MOC_RUN
    QCoro::Task<> _initialize();
    QCoro::Task<> _checkUpdate();
    QCoro::Task<bool> _checkLoginStatus();
    static QCoro::Task<bool> _fetchSysConfig(Services services);
    static QCoro::Task<> _fetchNodes(Services services);
    static void _handleError(Services services, QPointer<WelcomeController> self, std::exception_ptr error);
#endif
    static void launchUrl(Services services, const QString &link);
    // Writes the configured ports, each absent one replaced by its default; answers them as
    // mixed, HTTP, SOCKS.
    std::tuple<int, int, int> writeConfiguredPorts();
    void setStatusText(const QString &text);
    void setLoggedIn(bool loggedIn);

    Services m_services;
    QString m_statusText = QCoreApplication::translate("WelcomeController", "正在准备资源...");
    bool m_loggedIn = false;
    int m_portAttempts = 0;
};
