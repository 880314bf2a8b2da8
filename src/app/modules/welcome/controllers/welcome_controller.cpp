#include "welcome_controller.h"

#include "app/base/async.h"
#include "app/base/clock.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_exception.h"
#include "app/network/http_transport_error.h"
#include "app/routes/router.h"
#include "app/services/api_service.h"
#include "app/utils/port_utils.h"
#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"
#include "app/widgets/app_dialogs.h"

#include <QUrl>
#include <QVariant>

#include <QCoreApplication>
#include <algorithm>
#include <array>

namespace
{
const char *const kDefaultReleaseNotes = QT_TRANSLATE_NOOP("WelcomeController", "优化用户体验和修复已知问题");

QString orNull(const std::optional<int> &port) { return port ? QString::number(*port) : QStringLiteral("null"); }

// Casts on pointers give null on a mismatch instead of throwing, so an unknown type simply falls
// through to what().
QString describe(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpException *>(&error)) {
        return http->toString();
    }
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error)) {
        return transport->describe();
    }
    return QString::fromUtf8(error.what());
}

// Major, minor and patch of a version text; a missing or non-numeric part counts as 0.
std::array<int, 3> versionParts(QString text)
{
    // Only a lower-case "v" is dropped, so "v1.2" becomes 1, 2, 0.
    if (text.startsWith(QLatin1Char('v'))) {
        text.remove(0, 1);
    }
    std::array<int, 3> parts { 0, 0, 0 };
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const int value = pieces[i].toInt(&ok);
        // toInt rejects a part that is not wholly a number: "1.2.3-beta" gives 1, 2, 0.
        parts[static_cast<std::size_t>(i)] = ok ? value : 0;
    }
    return parts;
}

QCoro::Task<> showInitError(AppDialogs &dialogs, QString message, AppDialogs::Action retry)
{
    const QString title = QCoreApplication::translate("WelcomeController", "初始化失败");
    const QString confirm;
    // Nothing else retries the start-up checks: a dismissed dialog would leave the user on a
    // spinner that never ends.
    co_await dialogs.showBlockingError(std::move(message), title, confirm, std::move(retry));
}

QCoro::Task<> showOpenError(AppDialogs &dialogs, QString link)
{
    const QString message = QCoreApplication::translate("WelcomeController", "无法打开链接: ") + link;
    const QString title = QCoreApplication::translate("WelcomeController", "打开失败");
    const QString confirm;
    const AppDialogs::Action none;
    co_await dialogs.showError(message, title, confirm, none);
}
} // namespace

WelcomeController::WelcomeController(Services services, QObject *parent)
    : RouteController(parent)
    , m_services(services)
{
}

// Returns without waiting for the checks to finish; progress shows only through the status text,
// the login flag and the route.
void WelcomeController::start() { async::startDetached(_initialize(), QStringLiteral("启动检查失败")); }

// Emits only on a real change, so setting the same text again causes no update in the view.
// setLoggedIn works the same way.
void WelcomeController::setStatusText(const QString &text)
{
    if (m_statusText == text) {
        return;
    }
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void WelcomeController::setLoggedIn(bool loggedIn)
{
    if (m_loggedIn == loggedIn) {
        return;
    }
    m_loggedIn = loggedIn;
    Q_EMIT loggedInChanged();
}

// Handles no error itself: an exception from here ends the sequence in _initialize's catch and
// brings up the retry dialog.
QCoro::Task<> WelcomeController::initializeApi() { co_await m_services.api.initialize(); }

QCoro::Task<> WelcomeController::_initialize()
{
    QPointer<WelcomeController> self(this);
    const Services services = m_services;
    std::exception_ptr failure;
    try {
        setStatusText(QCoreApplication::translate("WelcomeController", "正在检测可用端口..."));
        co_await _detectAndSetupPorts();
        if (!self) {
            co_return;
        }
        co_await services.clock.sleep(kStepPause);
        if (!self) {
            co_return;
        }

        setStatusText(QCoreApplication::translate("WelcomeController", "正在连接服务器..."));
        co_await initializeApi();
        if (!self) {
            co_return;
        }
        co_await services.clock.sleep(kStepPause);
        if (!self) {
            co_return;
        }

        setStatusText(QCoreApplication::translate("WelcomeController", "正在检查更新..."));
        co_await _checkUpdate();
        if (!self) {
            co_return;
        }
        co_await services.clock.sleep(kStepPause);
        if (!self) {
            co_return;
        }

        setStatusText(QCoreApplication::translate("WelcomeController", "正在验证登录状态..."));
        const bool loggedIn = co_await _checkLoginStatus();

        // The route stack has been replaced: the welcome screen and this controller may be gone.
        // The remaining steps run on the services, whose results reach the next screen through
        // the configuration manager.
        if (self) {
            self->setStatusText(QCoreApplication::translate("WelcomeController", "正在获取配置信息..."));
        }
        const bool fetched = co_await _fetchSysConfig(services);
        if (!fetched) {
            co_return;
        }
        co_await services.clock.sleep(kStepPause);
        if (loggedIn) {
            if (self) {
                self->setStatusText(QCoreApplication::translate("WelcomeController", "正在获取节点列表..."));
            }
            co_await _fetchNodes(services);
            co_await services.clock.sleep(kStepPause);
        } else {
            services.logger.infoLog(QStringLiteral("用户未登录，跳过需要认证的API调用"), LogType::app);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _handleError(services, self, failure);
    }
}

// Writes the ports without probing them, filling each missing one with its default, and returns
// them in the order mixed, HTTP, SOCKS. Its exceptions go to the caller, so both calls stand
// inside a try block.
std::tuple<int, int, int> WelcomeController::writeConfiguredPorts()
{
    AppConfigManager &config = m_services.config;
    if (!config.isInitialized()) {
        config.initialize();
    }
    const AppConfigModel &current = config.config();
    const int mixed = current.mixedPort.value_or(kDefaultMixedPort);
    const int http = current.port.value_or(kDefaultHttpPort);
    const int socks = current.socksPort.value_or(kDefaultSocksPort);
    PartialConfig ports;
    ports.port = http;
    ports.socksPort = socks;
    ports.mixedPort = mixed;
    config.updatePartialConfig(ports, ConfigChangeOrigin::startUp);
    return { mixed, http, socks };
}

// Keeps the configured ports when all three are free. Otherwise it searches for three new ones,
// first consecutive, then scattered, then one at a time, and probes a found set again before
// storing it. If that set has been taken meanwhile, it calls itself for another pass.
QCoro::Task<> WelcomeController::_detectAndSetupPorts()
{
    QPointer<WelcomeController> self(this);
    AppLogger &log = m_services.logger;
    AppConfigManager &config = m_services.config;
    PortUtils &portUtils = m_services.ports;
    const auto info = [&log](const QString &text) { log.infoLog(text, LogType::app); };
    const auto warn = [&log](const QString &text) { log.warningLog(text, LogType::app); };
    bool failed = false;
    QString failure;
    try {
        // With the limit of three named in the log text, passes one to three raise the counter to
        // 3, and the fourth entry gives up probing and takes the configured ports.
        if (m_portAttempts >= kMaxPortPasses) {
            warn(QStringLiteral("端口检测重试次数已达最大值(3次)，将使用配置或默认端口"));
            m_portAttempts = 0;
            const auto [mixed, http, socks] = writeConfiguredPorts();
            info(
                QStringLiteral("已使用配置或默认端口: 混合端口=%1, HTTP=%2, SOCKS=%3").arg(mixed).arg(http).arg(socks));
            co_return;
        }
        ++m_portAttempts;

        if (!config.isInitialized()) {
            info(QStringLiteral("AppConfigManager 未初始化，正在初始化..."));
            config.initialize();
            if (!config.isInitialized()) {
                warn(QStringLiteral("AppConfigManager 初始化失败，将使用默认端口配置"));
                // A new series starts with the next run of the sequence.
                m_portAttempts = 0;
                co_return;
            }
        }

        // A copy, not a reference: the probes below suspend, and the configuration could change in
        // the meantime.
        const AppConfigModel configured = config.config();
        const int mixed = configured.mixedPort.value_or(kDefaultMixedPort);
        const int http = configured.port.value_or(kDefaultHttpPort);
        const int socks = configured.socksPort.value_or(kDefaultSocksPort);
        info(QStringLiteral("AppConfigManager中的端口配置 - 混合端口: %1, HTTP端口: %2, SOCKS5端口: %3")
                 .arg(mixed)
                 .arg(http)
                 .arg(socks));

        // Mixed, HTTP, SOCKS; the first occupied one ends the test.
        struct Named {
            int port;
            const char *configuredText;
            const char *currentText;
            const char *assignedText;
        };
        // The order mixed, HTTP, SOCKS is relied on further down, where wanted[0] to wanted[2]
        // lend their texts to the newly found ports.
        const std::array<Named, 3> wanted { Named { mixed, "配置的混合端口 %1 已被占用", "混合端口 %1 已被占用",
                                                "分配的混合端口 %1 已被占用，需要重新分配" },
            Named { http, "配置的HTTP端口 %1 已被占用", "HTTP端口 %1 已被占用",
                "分配的HTTP端口 %1 已被占用，需要重新分配" },
            Named { socks, "配置的SOCKS5端口 %1 已被占用", "SOCKS5端口 %1 已被占用",
                "分配的SOCKS5端口 %1 已被占用，需要重新分配" } };
        bool anyOccupied = false;
        for (const Named &entry : wanted) {
            const bool occupied = co_await portUtils.isPortOccupied(entry.port);
            if (!self) {
                co_return;
            }
            if (occupied) {
                info(QString::fromUtf8(entry.configuredText).arg(entry.port));
                anyOccupied = true;
                break;
            }
        }

        // The ports are written back even though they are free, so that defaults standing in for
        // missing entries end up in the configuration.
        if (!anyOccupied) {
            info(QStringLiteral("配置的端口都可用，直接使用这些端口"));
            PartialConfig ports;
            ports.port = http;
            ports.socksPort = socks;
            ports.mixedPort = mixed;
            config.updatePartialConfig(ports, ConfigChangeOrigin::startUp);
            info(QStringLiteral("已确认使用配置的端口"));
            m_portAttempts = 0;
            co_return;
        }

        info(QStringLiteral("当前端口配置 - 混合端口: %1, HTTP端口: %2, SOCKS5端口: %3")
                 .arg(orNull(configured.mixedPort), orNull(configured.port), orNull(configured.socksPort)));
        // A port absent from the configuration forces a search once any port is occupied, even if
        // its default is free.
        const bool needsInit = !configured.mixedPort || !configured.port || !configured.socksPort;
        bool needsUpdate = false;
        if (!needsInit) {
            // Probes a second time, now without stopping at the first hit, so each occupied port
            // gets its log line.
            for (const Named &entry : wanted) {
                const bool occupied = co_await portUtils.isPortOccupied(entry.port);
                if (!self) {
                    co_return;
                }
                if (occupied) {
                    info(QString::fromUtf8(entry.currentText).arg(entry.port));
                    needsUpdate = true;
                }
            }
        }

        // Reached when the port found occupied by the first probe has been released before the
        // second; the configuration is then left alone.
        if (!needsInit && !needsUpdate) {
            info(QStringLiteral("当前端口配置有效，无需更改"));
        } else {
            info(needsInit ? QStringLiteral("需要初始化端口配置") : QStringLiteral("需要更新端口配置"));
            // The last argument asks for consecutive ports; the second call below drops that
            // demand.
            std::vector<int> found = co_await portUtils.getAvailablePorts(kSearchStart, PortUtils::kMaxPort, true);
            if (!self) {
                co_return;
            }
            // A short result means the search fell short of three ports, so a partial set is never
            // indexed as found[2].
            if (static_cast<int>(found.size()) < PortUtils::kWantedPorts) {
                info(QStringLiteral("无法获取连续的可用端口，尝试获取不连续端口"));
                found = co_await portUtils.getAvailablePorts(kSearchStart, PortUtils::kMaxPort, false);
                if (!self) {
                    co_return;
                }
            }

            if (static_cast<int>(found.size()) < PortUtils::kWantedPorts) {
                warn(QStringLiteral("无法找到足够的可用端口，尝试使用备选端口"));
                // From here ports are searched singly, and -1 means that none was found.
                int newMixed = co_await portUtils.getAvailablePort(kSearchStart, PortUtils::kMaxPort);
                if (newMixed == -1) {
                    newMixed = kDefaultMixedPort;
                }
                info(QStringLiteral("为混合端口选择: %1").arg(newMixed));

                int newHttp = co_await portUtils.getAvailablePort(kSearchStart, PortUtils::kMaxPort);
                // The second search has the same starting point and may return the port just
                // chosen for mixed, since nothing has claimed it yet. If both give 10100, the
                // search starts again from kDefaultSocksPort, and only then falls back to the
                // default.
                if (newHttp == -1 || newHttp == newMixed) {
                    newHttp = co_await portUtils.getAvailablePort(kDefaultSocksPort, PortUtils::kMaxPort);
                    if (newHttp == -1 || newHttp == newMixed) {
                        newHttp = kDefaultHttpPort;
                    }
                }
                info(QStringLiteral("为HTTP端口选择: %1").arg(newHttp));

                int newSocks = co_await portUtils.getAvailablePort(kSearchStart, PortUtils::kMaxPort);
                // Same scheme, but the result must differ from both ports chosen above.
                if (newSocks == -1 || newSocks == newMixed || newSocks == newHttp) {
                    newSocks = co_await portUtils.getAvailablePort(kDefaultMixedPort, PortUtils::kMaxPort);
                    if (newSocks == -1 || newSocks == newMixed || newSocks == newHttp) {
                        newSocks = kDefaultSocksPort;
                    }
                }
                info(QStringLiteral("为SOCKS端口选择: %1").arg(newSocks));
                // The searches above used only local references, so one test covers them all
                // before the configuration is written and the counter reset.
                if (!self) {
                    co_return;
                }
                PartialConfig ports;
                ports.port = newHttp;
                ports.socksPort = newSocks;
                ports.mixedPort = newMixed;
                config.updatePartialConfig(ports, ConfigChangeOrigin::startUp);
                info(QStringLiteral("已设置备选端口配置"));
            } else {
                // Sorting fixes the roles: found ports 10112, 10110 and 10111 give HTTP 10110,
                // SOCKS 10111 and mixed 10112.
                std::sort(found.begin(), found.end());
                const int newHttp = found[0];
                const int newSocks = found[1];
                const int newMixed = found[2];
                const std::array<Named, 3> assigned { Named { newMixed, "", "", wanted[0].assignedText },
                    Named { newHttp, "", "", wanted[1].assignedText },
                    Named { newSocks, "", "", wanted[2].assignedText } };
                bool taken = false;
                // Another program may have taken a port since the search, so each one is probed
                // again before it is stored.
                for (const Named &entry : assigned) {
                    const bool occupied = co_await portUtils.isPortOccupied(entry.port);
                    if (!self) {
                        co_return;
                    }
                    if (occupied) {
                        warn(QString::fromUtf8(entry.assignedText).arg(entry.port));
                        taken = true;
                    }
                }
                if (taken) {
                    info(QStringLiteral("重新尝试获取可用端口 (重试次数: %1)").arg(m_portAttempts));
                    // The counter carries on, so at most three passes precede the fall-back.
                    co_await _detectAndSetupPorts();
                    // Leaves without touching the counter: the inner pass has ended the series
                    // already, or it returned because the controller is gone.
                    co_return;
                }
                info(QStringLiteral("已找到可用端口 - 混合端口: %1, HTTP: %2, SOCKS5: %3")
                         .arg(newMixed)
                         .arg(newHttp)
                         .arg(newSocks));
                PartialConfig ports;
                ports.port = newHttp;
                ports.socksPort = newSocks;
                ports.mixedPort = newMixed;
                config.updatePartialConfig(ports, ConfigChangeOrigin::startUp);
                info(QStringLiteral("端口配置已更新，混合端口设置为: %1").arg(newMixed));
            }
        }
        // Ends the series, so a later run of the start-up checks gets its full number of passes.
        m_portAttempts = 0;
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    // The second condition matters because writeConfiguredPorts() reads m_services, which is gone
    // with the controller.
    if (!failed || !self) {
        co_return;
    }
    // Port problems never stop start-up: the configured or default ports are used.
    log.errorLog(QStringLiteral("检测和设置端口时出错"), LogType::app, failure, std::nullopt);
    try {
        writeConfiguredPorts();
        info(QStringLiteral("出错后已使用配置或默认端口"));
    } catch (const std::exception &error) {
        // A second failure is only logged, and start-up goes on with whatever the configuration
        // holds.
        log.errorLog(
            QStringLiteral("设置默认端口时也出错"), LogType::app, QString::fromUtf8(error.what()), std::nullopt);
    }
    m_portAttempts = 0;
}

// Compares the parts as numbers, and the first difference decides: against an own version of
// 1.9.0, 1.10.0 is newer although it sorts lower as text. Equal versions give false.
bool WelcomeController::_isVersionNewer(const QString &latest)
{
    const std::array<int, 3> candidate = versionParts(latest);
    const std::array<int, 3> own = versionParts(ApiService::kAppVersion);
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        if (candidate[i] != own[i]) {
            return candidate[i] > own[i];
        }
    }
    return false;
}

QCoro::Task<> WelcomeController::_checkUpdate()
{
    const Services services = m_services;
    QString failure;
    bool failed = false;
    try {
        const UpdateVersionModel latest = co_await services.api.fetchUpdateVersion();
        const auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
        if (latest.appversion && _isVersionNewer(*latest.appversion)
            && (present(latest.appdownload) || present(latest.appdown))) {
            const bool forced = latest.versionupdate == 1;
            const QString notes = present(latest.appmsg)
                ? *latest.appmsg
                : QCoreApplication::translate("WelcomeController", kDefaultReleaseNotes);
            const QString link = present(latest.appdownload) ? *latest.appdownload : *latest.appdown;
            const QString version = *latest.appversion;
            const AppDialogs::Action onUpdate = [services, link] { launchUrl(services, link); };
            co_await services.dialogs.showUpdateDialog(forced, onUpdate, notes, version);
        }
    } catch (const std::exception &error) {
        failed = true;
        failure = describe(error);
    }
    if (failed) {
        services.logger.debugLog(QStringLiteral("更新检查失败，静默跳过: ") + failure, LogType::app);
    }
}

QCoro::Task<bool> WelcomeController::_checkLoginStatus()
{
    const Services services = m_services;
    AppLogger &log = services.logger;
    // Comes before the stored login state and the token are read below.
    services.preferences.init();
    const bool inConfig = services.config.isLoggedIn();
    log.infoLog(QStringLiteral("AppConfigManager中的登录状态: ") + QVariant(inConfig).toString(), LogType::app);
    bool stored = false;
    // The configuration manager has the first say; stored data is consulted only when it knows of
    // no login.
    if (!inConfig) {
        stored = services.api.isLoggedIn();
        log.infoLog(QStringLiteral("本地存储中的登录状态: ") + QVariant(stored).toString(), LogType::app);
        const QString token = services.preferences.getString(QStringLiteral("token")).value_or(QString());
        if (stored && !token.isEmpty()) {
            // Only the token is carried over; the other login fields keep their initial values.
            LoginModel tokenOnly;
            tokenOnly.token = token;
            services.config.setLoginInfo(tokenOnly);
            log.infoLog(QStringLiteral("已将token同步到AppConfigManager"), LogType::app);
        }
    }
    const bool loggedIn = inConfig || stored;
    // Set before the pause below, while the controller is certain to exist.
    setLoggedIn(loggedIn);
    log.infoLog(
        loggedIn ? QStringLiteral("最终登录状态: 已登录") : QStringLiteral("最终登录状态: 未登录"), LogType::app);

    QPointer<WelcomeController> self(this);
    co_await services.clock.sleep(kStepPause);
    // Without the controller the route is left as it is, since the welcome screen has already been
    // left.
    if (!self) {
        co_return loggedIn;
    }
    if (loggedIn) {
        log.infoLog(QStringLiteral("用户已登录，跳转到主页"), LogType::app);
        // Replacing the routes may delete this controller, so only locals are used from here to
        // the return.
        services.router.replaceAll(Router::kHome);
    } else {
        log.infoLog(QStringLiteral("用户未登录，跳转到登录页面"), LogType::app);
        services.router.replaceAll(Router::kLogin);
    }
    co_return loggedIn;
}

// Returns false once the failure has been logged and handed to the error handler, so the caller
// has nothing left to report.
QCoro::Task<bool> WelcomeController::_fetchSysConfig(Services services)
{
    AppLogger &log = services.logger;
    log.infoLog(QStringLiteral("获取系统配置前，AppConfigManager初始化状态: ")
            + QVariant(services.config.isInitialized()).toString(),
        LogType::app);
    std::optional<HttpException> httpFailure;
    QString failure;
    bool failed = false;
    try {
        co_await services.api.fetchSysConfig();
    } catch (const HttpException &error) {
        failed = true;
        failure = error.toString();
        httpFailure = error;
    } catch (const HttpTransportError &error) {
        failed = true;
        failure = error.describe();
        // Converted so that the error handler gets a single type, whatever went wrong.
        httpFailure = HttpException::fromTransportError(error);
    } catch (const std::exception &error) {
        // A reply that could not be read (a malformed body) fails the screen the same way.
        failed = true;
        failure = QString::fromUtf8(error.what());
        httpFailure = HttpException(failure, HttpErrorType::unknown);
    }
    if (failed) {
        log.errorLog(QStringLiteral("获取系统配置失败"), LogType::app, failure, std::nullopt);
        // The optional is filled in each catch branch that sets failed, so it holds a value here.
        services.errors.handleHttpError(*httpFailure);
        co_return false;
    }
    log.infoLog(QStringLiteral("系统配置已保存到AppConfigManager: ")
            + (services.config.getSysConfig() ? QStringLiteral("是") : QStringLiteral("否")),
        LogType::app);
    co_return true;
}

// The result is used only for the count in the log. A failure is logged and not passed on, because
// by then the user is already past the welcome screen.
QCoro::Task<> WelcomeController::_fetchNodes(Services services)
{
    QString failure;
    bool failed = false;
    try {
        const std::vector<NodeModel> nodes = co_await services.api.fetchNodes();
        services.logger.infoLog(QStringLiteral("成功获取节点列表: %1个节点").arg(nodes.size()), LogType::app);
    } catch (const std::exception &error) {
        failed = true;
        failure = describe(error);
    }
    if (failed) {
        services.logger.errorLog(QStringLiteral("获取节点列表失败"), LogType::app, failure, std::nullopt);
    }
}

void WelcomeController::_handleError(Services services, QPointer<WelcomeController> self, std::exception_ptr error)
{
    QString message = QCoreApplication::translate("WelcomeController", "初始化失败，请重试");
    QString detail;
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &http) {
        message = QCoreApplication::translate("HttpException", http.message().toUtf8().constData());
        detail = http.toString();
    } catch (const HttpTransportError &transport) {
        if (transport.underlying() == UnderlyingError::socket) {
            message = QCoreApplication::translate("WelcomeController", "网络连接失败，请检查网络设置");
        }
        detail = transport.describe();
    } catch (const std::exception &other) {
        detail = QString::fromUtf8(other.what());
    } catch (...) {
        detail = QStringLiteral("unknown");
    }
    services.logger.errorLog(QStringLiteral("启动检查失败"), LogType::app, detail, std::nullopt);
    // The retry runs the whole sequence again, as long as the welcome screen is still there.
    const AppDialogs::Action retry = [self] {
        if (self) {
            self->start();
        }
    };
    async::startDetached(showInitError(services.dialogs, message, retry), QStringLiteral("初始化失败对话框出错"));
}

void WelcomeController::_launchURL(const QString &link) { launchUrl(m_services, link); }

// Takes the services as an argument so that the update dialog's button can use it without a
// controller.
void WelcomeController::launchUrl(Services services, const QString &link)
{
    const QUrl url(link);
    // launch() runs only if canLaunch() agrees; a refusal by either leads to the dialog, which
    // shows the link so that the user can still open it by hand.
    if (services.urls.canLaunch(url) && services.urls.launch(url)) {
        return;
    }
    async::startDetached(showOpenError(services.dialogs, link), QStringLiteral("打开失败对话框出错"));
}
