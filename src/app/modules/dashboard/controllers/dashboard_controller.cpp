#include "dashboard_controller.h"

#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/async.h"
#include "app/core/clash_manager.h"
#include "app/core/clock.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/core/service_tasks/tasks/authenticate_task.h"
#include "app/core/service_tasks/tasks/auto_restart_task.h"
#include "app/core/service_tasks/tasks/proxy_mode_change_task.h"
#include "app/core/service_tasks/tasks/proxy_start_task.h"
#include "app/core/service_tasks/tasks/proxy_stop_task.h"
#include "app/core/service_tasks/tasks/system_proxy_toggle_task.h"
#include "app/core/service_tasks/tasks/traffic_reset_task.h"
#include "app/core/service_tasks/tasks/tun_mode_toggle_task.h"
#include "app/network/http_exception.h"
#include "app/routes/router.h"
#include "app/utils/security_helper.h"
#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "dashboard_backend.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace
{
const QString kErrorBackground = QStringLiteral("#F44336");
const QString kWarningBackground = QStringLiteral("#FF9800");
const QString kSuccessBackground = QStringLiteral("#4CAF50");
const QString kWhite = QStringLiteral("#FFFFFF");

const QString kRunningColor = QStringLiteral("#6BCF7F");
const QString kRestartingColor = QStringLiteral("#FFD93D");
const QString kStoppedColor = QStringLiteral("#FF6B6B");
const QString kFailedColor = QStringLiteral("#FF4757");
const QString kUnknownColor = QStringLiteral("#6B7280");

QString onOff(bool on) { return on ? QStringLiteral("启用") : QStringLiteral("禁用"); }
QString trueFalse(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString errorText(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpException *>(&error)) {
        return http->message();
    }
    return QString::fromUtf8(error.what());
}

bool boolAt(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return false;
    }
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

qint64 intAt(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return 0;
    }
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) {
        return 0;
    }
    return it->is_number_float() ? static_cast<qint64>(it->get<double>()) : it->get<qint64>();
}

Json entryAt(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return Json::object();
    }
    const auto it = map.find(key);
    return it == map.end() ? Json::object() : *it;
}

bool present(const std::optional<Json> &value) { return value.has_value() && !value->is_null(); }

QString jsonText(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// Runs its action when the scope ends, unless released first.
class ScopeExit
{
public:
    explicit ScopeExit(std::function<void()> action)
        : m_action(std::move(action))
    {
    }
    ~ScopeExit()
    {
        if (m_action) {
            m_action();
        }
    }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;
    void release() { m_action = nullptr; }

private:
    std::function<void()> m_action;
};

// Waits `delay` and runs `action` when the controller still exists and is not closed.
QCoro::Task<> runLater(QPointer<DashboardController> self, Clock &clock, std::chrono::milliseconds delay,
    std::function<void(DashboardController &)> action)
{
    co_await clock.sleep(delay);
    if (self) {
        action(*self);
    }
}
} // namespace

DashboardController::DashboardController(DashboardServices services, QObject *parent)
    : RouteController(parent)
    , m_services(std::move(services))
{
    addLog(QStringLiteral("系统初始化完成"));
    updateProxyAddresses();
    QPointer self(this);
    m_services.backend.setOnProcessExit([self] {
        if (self) {
            self->onProcessExit();
        }
    });
}

DashboardController::~DashboardController()
{
    if (!m_closed) {
        onClose();
    }
}

void DashboardController::adopt(std::unique_ptr<SecurityHelper> security, std::unique_ptr<DashboardBackend> backend,
    SecurityTrustDialog *trustDialog)
{
    m_ownedSecurity = std::move(security);
    m_ownedBackend = std::move(backend);
    m_trustDialog = trustDialog;
    if (m_trustDialog) {
        m_trustDialog->setParent(this);
    }
}

void DashboardController::onClose()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    // The loops see the generation move on and end at their next wake-up.
    ++m_trafficGeneration;
    ++m_statusGeneration;
    m_trafficTimerRunning = false;
    m_statusTimerRunning = false;
    m_services.backend.setOnProcessExit({});
}

// ---- small helpers -------------------------------------------------------------------------

void DashboardController::addLog(const QString &message)
{
    const QString stamp = m_services.clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_activityLog.append(QStringLiteral("[%1] %2").arg(stamp, message));
    while (m_activityLog.size() > kMaxLogLines) {
        m_activityLog.removeFirst();
    }
    Q_EMIT activityLogChanged();
}

void DashboardController::detach(QCoro::Task<> task, const QString &what)
{
    async::startDetached(std::move(task), what);
}

void DashboardController::later(std::chrono::milliseconds delay, std::function<void(DashboardController &)> action)
{
    QPointer self(this);
    detach(runLater(self, m_services.clock, delay,
               [action = std::move(action)](DashboardController &controller) {
                   if (!controller.m_closed) {
                       action(controller);
                   }
               }),
        QStringLiteral("dashboard delayed step"));
}

QString DashboardController::taskId(const QString &prefix) const
{
    return prefix + QString::number(m_services.clock.now().toMSecsSinceEpoch());
}

void DashboardController::notify(const QString &title, const QString &message, const QString &background,
    std::chrono::milliseconds duration, bool progress)
{
    NotificationService::Notification notification;
    notification.title = title;
    notification.message = message;
    notification.backgroundColor = background;
    notification.textColor = background.isEmpty() ? QString() : kWhite;
    notification.duration = duration;
    notification.showProgressIndicator = progress;
    m_services.notifications.show(std::move(notification));
}

void DashboardController::notifyError(const QString &title, const QString &message)
{
    notify(title, message, kErrorBackground);
}

void DashboardController::showErrorDialog(QString message, QString title)
{
    // Nothing waits for the answer: the dialog only tells.
    auto show = [](AppDialogs &dialogs, QString message, QString title) -> QCoro::Task<> {
        QString confirmText;
        AppDialogs::Action nothing;
        (void)co_await dialogs.showError(message, title, confirmText, nothing);
    };
    detach(show(m_services.dialogs, std::move(message), std::move(title)), QStringLiteral("error dialog"));
}

void DashboardController::setText(QString &field, const QString &value, void (DashboardController::*signal)())
{
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT(this->*signal)();
}

void DashboardController::setFlag(bool &field, bool value, void (DashboardController::*signal)())
{
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT(this->*signal)();
}

void DashboardController::setIsRunning(bool value)
{
    setFlag(m_isRunning, value, &DashboardController::isRunningChanged);
}

void DashboardController::setIsStopping(bool value)
{
    setFlag(m_isStopping, value, &DashboardController::isStoppingChanged);
}

bool DashboardController::sameKindTaskRunning(const QString &name, const QString &idPart)
{
    const auto running = m_services.taskManager.getRunningTasks();
    for (const auto &task : running) {
        if (task->name().contains(name) || task->id().contains(idPart)) {
            return true;
        }
    }
    return false;
}

// ---- lifecycle -----------------------------------------------------------------------------

void DashboardController::onFirstFrame()
{
    if (m_firstFrameSeen) {
        return;
    }
    m_firstFrameSeen = true;
    addLog(QStringLiteral("Dashboard页面初始化，触发状态同步"));
    detach(doFirstFrame(), QStringLiteral("dashboard initialisation"));
}

void DashboardController::onResumed() { addLog(QStringLiteral("应用恢复到前台，触发状态同步")); }

QCoro::Task<> DashboardController::doFirstFrame()
{
    QPointer self(this);
    co_await m_services.clock.sleep(kFirstFrameDelay);
    if (!self || m_closed) {
        co_return;
    }
    std::optional<QString> failure;
    try {
        co_await initializeAndLoadSettings();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        addLog(QStringLiteral("初始化设置失败: %1").arg(*failure));
        m_services.logger.error(QStringLiteral("初始化设置失败"), *failure, QStringLiteral("dashboard initialisation"));
    }
    setFlag(m_isInitializing, false, &DashboardController::isInitializingChanged);
}

QCoro::Task<> DashboardController::initializeAndLoadSettings()
{
    QPointer self(this);
    try {
        co_await doLoadSelectedNode();
        if (!self) {
            co_return;
        }
        co_await loadInitialUserInfo();
        if (!self) {
            co_return;
        }
        co_await initializeServiceStatus();
        if (!self) {
            co_return;
        }
        addLog(QStringLiteral("应用初始化完成"));
    } catch (const std::exception &error) {
        if (self) {
            addLog(QStringLiteral("应用初始化时出错: %1").arg(errorText(error)));
        }
        throw;
    }
}

QCoro::Task<> DashboardController::loadInitialUserInfo()
{
    const auto &login = m_services.configManager.getLoginInfo();
    if (login && login->token && !login->token->isEmpty()) {
        addLog(QStringLiteral("已从登录信息中获取用户数据"));
        if (login->data && login->data->email && !login->data->email->isEmpty()) {
            setText(m_userAccount, *login->data->email, &DashboardController::userAccountChanged);
        }
        co_await doFetchUserInfo();
        co_return;
    }
    addLog(QStringLiteral("登录信息不存在，请重新登录"));
}

QCoro::Task<> DashboardController::initializeServiceStatus()
{
    QPointer self(this);
    std::optional<QString> outerFailure;
    try {
        addLog(QStringLiteral("初始化服务状态显示"));
        co_await updateServiceStatusInfo();
        if (!self) {
            co_return;
        }
        std::optional<QString> innerFailure;
        try {
            const Json status = co_await m_services.backend.getServiceStatusInfo();
            if (!self) {
                co_return;
            }
            if (boolAt(status, "isInitialized")) {
                addLog(QStringLiteral("ClashManager已初始化，读取基本配置状态"));
                try {
                    const bool tun = boolAt(entryAt(status, "tun"), "enable");
                    setFlag(m_tunModeEnabled, tun, &DashboardController::tunModeEnabledChanged);
                    addLog(QStringLiteral("初始化时设置TUN UI状态为: %1（来源：配置文件）").arg(onOff(tun)));
                } catch (const std::exception &error) {
                    addLog(QStringLiteral("初始化时读取TUN配置失败: %1").arg(errorText(error)));
                    setFlag(m_tunModeEnabled, false, &DashboardController::tunModeEnabledChanged);
                }
                try {
                    const bool enabled = boolAt(m_services.backend.getSystemProxy(), "enabled");
                    setFlag(m_systemProxyEnabled, enabled, &DashboardController::systemProxyEnabledChanged);
                    addLog(QStringLiteral("初始化时设置系统代理状态为: %1").arg(onOff(enabled)));
                } catch (const std::exception &error) {
                    addLog(QStringLiteral("初始化时检查系统代理状态失败: %1").arg(errorText(error)));
                }
            } else {
                addLog(QStringLiteral("ClashManager未初始化，使用默认状态"));
                setFlag(m_tunModeEnabled, false, &DashboardController::tunModeEnabledChanged);
                setFlag(m_systemProxyEnabled, false, &DashboardController::systemProxyEnabledChanged);
            }
        } catch (const std::exception &error) {
            innerFailure = errorText(error);
        }
        if (!self) {
            co_return;
        }
        if (innerFailure) {
            addLog(QStringLiteral("初始化时状态读取失败: %1").arg(*innerFailure));
            setFlag(m_tunModeEnabled, false, &DashboardController::tunModeEnabledChanged);
            setFlag(m_systemProxyEnabled, false, &DashboardController::systemProxyEnabledChanged);
        }
        addLog(QStringLiteral("服务状态显示初始化完成"));
    } catch (const std::exception &error) {
        outerFailure = errorText(error);
    }
    if (self && outerFailure) {
        addLog(QStringLiteral("初始化服务状态显示失败: %1").arg(*outerFailure));
        setText(m_serviceStatusText, QStringLiteral("服务状态未知"), &DashboardController::serviceStatusTextChanged);
        setText(m_serviceStatusColor, kUnknownColor, &DashboardController::serviceStatusColorChanged);
        setText(m_serviceStatusDetail, QString(), &DashboardController::serviceStatusDetailChanged);
        setFlag(m_tunModeEnabled, false, &DashboardController::tunModeEnabledChanged);
        setFlag(m_systemProxyEnabled, false, &DashboardController::systemProxyEnabledChanged);
    }
}

// ---- start ---------------------------------------------------------------------------------

void DashboardController::startProxy() { detach(doStartProxy(), QStringLiteral("startProxy")); }

QCoro::Task<> DashboardController::doStartProxy()
{
    QPointer self(this);
    std::optional<QString> failure;
    if (m_isStarting) {
        // The checks below take up to half a minute; a second press must not run them again.
        addLog(QStringLiteral("代理服务正在启动中，忽略重复点击"));
        co_return;
    }
    // Until the start tasks take over, every way out of the checks ends the starting state.
    ScopeExit endChecks([this, self] {
        if (self) {
            setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
        }
    });
    try {
        if (m_isStopping) {
            const QString message = QStringLiteral("代理服务正在停止中，请等待几秒后再尝试启动");
            addLog(message);
            showErrorDialog(message, QStringLiteral("无法启动"));
            co_return;
        }
        // Entered with the press, so that the button shows it and refuses a second press.
        setFlag(m_isStarting, true, &DashboardController::isStartingChanged);

        addLog(QStringLiteral("检测Windows下程序是否被安全软件拦截..."));
        const QString corePath = m_services.backend.clashCorePath();
        const bool accessible = co_await m_services.backend.checkProgramAccessible(corePath);
        if (!self) {
            co_return;
        }
        if (accessible) {
            addLog(QStringLiteral("程序可访问性检测通过"));
        } else {
            addLog(QStringLiteral("检测到程序可能被安全软件拦截，显示信任提示对话框"));
            const QStringList detected = co_await m_services.backend.detectSecuritySoftware();
            if (!self) {
                co_return;
            }
            const bool retry = co_await m_services.backend.showTrustDialog(detected);
            if (!self) {
                co_return;
            }
            if (retry) {
                addLog(QStringLiteral("用户选择重试，再次检测程序可访问性..."));
                const bool accessibleNow = co_await m_services.backend.checkProgramAccessible(corePath);
                if (!self) {
                    co_return;
                }
                if (!accessibleNow) {
                    addLog(QStringLiteral("重试后程序仍然不可访问，启动失败"));
                    showErrorDialog(QStringLiteral("程序仍然被安全软件拦截，请按照提示将相关目录添加到白名单后重试。"),
                        QStringLiteral("启动失败"));
                    co_return;
                }
                addLog(QStringLiteral("重试成功，程序现在可以访问"));
            } else {
                addLog(QStringLiteral("用户跳过安全检测，尝试继续启动"));
            }
        }

        addLog(QStringLiteral("执行启动前的进程状态预检查..."));
        const bool usable = co_await checkServiceStatusRealTime();
        if (!self) {
            co_return;
        }
        if (!usable) {
            addLog(QStringLiteral("实时检查显示服务不可用，需要手动处理"));
            if (!m_services.backend.isCoreChannelInitialized()) {
                addLog(QStringLiteral("检测到内核服务未初始化"));
                co_await showKernelNotStartedDialog();
                co_return;
            }
            const bool coreRunning = co_await m_services.backend.isCoreRunning();
            if (!self) {
                co_return;
            }
            if (coreRunning) {
                addLog(QStringLiteral("检测到内核连接异常（进程运行但连接失败）"));
                co_await showKernelConnectionFailedDialog();
            } else {
                addLog(QStringLiteral("检测到内核进程未启动"));
                co_await showKernelNotStartedDialog();
            }
            co_return;
        }

        addLog(QStringLiteral("实时服务状态检查通过，继续启动流程..."));
        endChecks.release();
        setFlag(m_isStarting, true, &DashboardController::isStartingChanged);
        setText(m_statusMessage, QStringLiteral("正在启动代理..."), &DashboardController::statusMessageChanged);
        addLog(QStringLiteral("启动代理: "));
        updateProxyAddresses();

        addLog(QStringLiteral("开始执行用户认证任务..."));
        auto auth = std::make_shared<AuthenticateTask>(
            taskId(QStringLiteral("auth_")), [](const QString &, std::optional<int>) {}, [](const NodeModel &) {},
            m_services.taskServices);
        const TaskResult authResult = co_await m_services.taskManager.addTask(auth);
        if (!self) {
            co_return;
        }
        if (!authResult.isSuccess) {
            addLog(QStringLiteral("用户认证失败: %1").arg(authResult.message));
            setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
            setText(m_statusMessage, QStringLiteral("验证失败"), &DashboardController::statusMessageChanged);
            showErrorDialog(authResult.message, QStringLiteral("认证失败"));
            co_return;
        }
        addLog(QStringLiteral("用户认证成功"));
        setText(m_statusMessage, QStringLiteral("认证成功，正在启动代理核心..."),
            &DashboardController::statusMessageChanged);
        co_await executeProxyStartTask();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || !failure) {
        co_return;
    }
    setIsRunning(false);
    setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
    setText(m_statusMessage, QStringLiteral("启动失败"), &DashboardController::statusMessageChanged);
    addLog(QStringLiteral("启动代理失败: %1").arg(*failure));
    if (m_autoRestartEnabled && !m_isAutoRestarting && !m_isTunSwitching) {
        addLog(QStringLiteral("启动失败，检查是否可以自动重启..."));
        QTimer::singleShot(0, this, [this] { detach(handleAutoRestart(), QStringLiteral("auto restart")); });
    } else {
        showErrorDialog(QStringLiteral("代理服务启动失败: %1").arg(*failure), QStringLiteral("启动失败"));
    }
}

QCoro::Task<> DashboardController::executeProxyStartTask()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        auto start = std::make_shared<ProxyStartTask>(
            taskId(QStringLiteral("start_")), [](const QString &) {}, [](const QVariantMap &) {}, m_tunModeEnabled,
            m_services.taskServices);
        addLog(QStringLiteral("开始执行代理启动任务..."));
        const TaskResult result = co_await m_services.taskManager.addTask(start);
        if (!self) {
            co_return;
        }
        if (result.isSuccess) {
            const QVariantMap data = result.data.value_or(QVariantMap());
            const bool networkReady = data.value(QStringLiteral("networkReady")).toBool();
            const bool tunMode = data.value(QStringLiteral("tunMode")).toBool();
            setIsRunning(true);
            setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
            setText(m_statusMessage, QStringLiteral("代理服务已启动"), &DashboardController::statusMessageChanged);
            setText(m_proxyMode, QStringLiteral("Rule"), &DashboardController::proxyModeChanged);
            addLog(QStringLiteral("代理启动任务成功 - 网络就绪: %1, TUN: %2")
                       .arg(trueFalse(networkReady), trueFalse(tunMode)));
            // The system proxy goes on after every start, whatever the switch showed before.
            if (networkReady) {
                addLog(QStringLiteral("网络就绪，启用系统代理"));
                toggleSystemProxy(true);
            } else {
                addLog(QStringLiteral("代理端口未就绪，延迟3秒后启用系统代理"));
                later(kLateSystemProxy, [](DashboardController &controller) {
                    // Not while a stop is under way: the proxy would stay on with no core behind it.
                    if (controller.m_isRunning && !controller.m_isStopping) {
                        controller.addLog(QStringLiteral("延迟启用系统代理"));
                        controller.toggleSystemProxy(true);
                    }
                });
            }
            if (tunMode) {
                setFlag(m_tunModeEnabled, true, &DashboardController::tunModeEnabledChanged);
                addLog(QStringLiteral("已同步TUN模式UI状态为启用"));
            }
            loadSelectedNode();
            startTrafficMonitor();
            startServiceStatusMonitor();
            resetAutoRestartState();
            if (networkReady) {
                notify(QStringLiteral("成功"), QStringLiteral("代理服务已启动"));
            } else {
                notify(QStringLiteral("成功"), QStringLiteral("代理服务已启动，但网络可能需要几秒时间才能生效"),
                    kWarningBackground);
            }
            co_return;
        }
        setIsRunning(false);
        setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
        setText(m_statusMessage, QStringLiteral("启动失败"), &DashboardController::statusMessageChanged);
        addLog(QStringLiteral("代理启动任务失败: %1").arg(result.message));
        if (m_autoRestartEnabled && !m_isAutoRestarting && !m_isTunSwitching) {
            addLog(QStringLiteral("启动失败，检查是否可以自动重启..."));
            QTimer::singleShot(0, this, [this] { detach(handleAutoRestart(), QStringLiteral("auto restart")); });
        } else {
            showErrorDialog(result.message, QStringLiteral("启动失败"));
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || !failure) {
        co_return;
    }
    setIsRunning(false);
    setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
    setText(m_statusMessage, QStringLiteral("启动失败"), &DashboardController::statusMessageChanged);
    addLog(QStringLiteral("提交代理启动任务失败: %1").arg(*failure));
    showErrorDialog(QStringLiteral("任务提交失败: %1").arg(*failure), QStringLiteral("启动失败"));
}

// ---- stop ----------------------------------------------------------------------------------

void DashboardController::stopProxy() { detach(doStopProxy(), QStringLiteral("stopProxy")); }

QCoro::Task<> DashboardController::doStopProxy()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        addLog(QStringLiteral("停止代理"));
        // Started first so that its task is queued before the stop task.
        setProxyMode(QStringLiteral("Rule"));
        setIsStopping(true);
        resetAutoRestartState();
        stopTrafficMonitor();
        stopServiceStatusMonitor();

        // The switch can show off while the system proxy is on (a switch-on that reported late,
        // a start's own switch-on still under way): what counts is whether it is on.
        const bool clearSystemProxy = m_systemProxyEnabled || boolAt(m_services.backend.getSystemProxy(), "enabled");
        auto stop = std::make_shared<ProxyStopTask>(
            clearSystemProxy, taskId(QStringLiteral("stop_")), [](bool, const QString &) {}, m_services.taskServices);
        addLog(QStringLiteral("开始执行代理停止任务..."));
        const TaskResult result = co_await m_services.taskManager.addTask(stop);
        if (!self) {
            co_return;
        }
        if (result.isSuccess) {
            addLog(QStringLiteral("代理服务停止成功"));
            setIsRunning(false);
            setFlag(m_systemProxyEnabled, false, &DashboardController::systemProxyEnabledChanged);
            setFlag(m_tunModeEnabled, false, &DashboardController::tunModeEnabledChanged);
            setText(m_statusMessage, QStringLiteral("已停止"), &DashboardController::statusMessageChanged);
            notify(QStringLiteral("成功"), result.message);
            // A start right after a stop would meet a core that is still letting go of its ports.
            later(kStopGuard, [](DashboardController &controller) {
                controller.setIsStopping(false);
                controller.addLog(QStringLiteral("代理服务已完全停止，可以重新启动"));
            });
        } else {
            addLog(QStringLiteral("停止代理服务失败: %1").arg(result.message));
            setIsStopping(false);
            notifyError(QStringLiteral("停止失败"), result.message);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (self && failure) {
        addLog(QStringLiteral("提交代理停止任务失败: %1").arg(*failure));
        setIsStopping(false);
        notifyError(QStringLiteral("停止失败"), QStringLiteral("任务提交失败: %1").arg(*failure));
    }
}

// ---- switches and mode ---------------------------------------------------------------------

void DashboardController::toggleSystemProxy(bool enable)
{
    if (m_isTogglingSystemProxy) {
        addLog(QStringLiteral("系统代理切换正在进行中，忽略重复点击"));
        return;
    }
    try {
        if (sameKindTaskRunning(QStringLiteral("系统代理"), QStringLiteral("sys_proxy"))) {
            addLog(QStringLiteral("检测到系统代理任务正在执行中，忽略重复点击"));
            return;
        }
    } catch (const std::exception &error) {
        addLog(QStringLiteral("检查任务状态失败，继续执行: %1").arg(errorText(error)));
    }
    m_isTogglingSystemProxy = true;
    addLog(QStringLiteral("开始切换系统代理: %1").arg(onOff(enable)));
    detach(doToggleSystemProxy(enable), QStringLiteral("toggleSystemProxy"));
}

QCoro::Task<> DashboardController::doToggleSystemProxy(bool enable)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        if (m_isRunning) {
            addLog(QStringLiteral("代理服务正在运行，执行系统代理切换任务"));
            const AppConfigModel &config = m_services.configManager.config();
            int httpPort = config.port.value_or(7890);
            int socksPort = config.socksPort.value_or(7891);
            if (config.mixedPort) {
                httpPort = *config.mixedPort;
                socksPort = *config.mixedPort;
            }
            auto task = std::make_shared<SystemProxyToggleTask>(
                enable, httpPort, taskId(QStringLiteral("sys_proxy_")), [](bool, const QString &, bool) {}, socksPort,
                m_services.taskServices);
            const TaskResult result = co_await m_services.taskManager.addTask(task);
            if (!self) {
                co_return;
            }
            if (result.isSuccess) {
                addLog(QStringLiteral("系统代理切换成功，更新UI状态为: %1").arg(onOff(enable)));
                setFlag(m_systemProxyEnabled, enable, &DashboardController::systemProxyEnabledChanged);
                notify(QStringLiteral("系统代理"), result.message);
            } else {
                addLog(QStringLiteral("系统代理切换失败，保持原有UI状态"));
                notifyError(QStringLiteral("系统代理"), result.message);
            }
        } else {
            addLog(QStringLiteral("代理服务未运行，更新UI状态为: %1").arg(onOff(enable)));
            setFlag(m_systemProxyEnabled, enable, &DashboardController::systemProxyEnabledChanged);
            notify(QStringLiteral("系统代理"),
                QStringLiteral("系统代理%1 (将在代理启动后生效)")
                    .arg(enable ? QStringLiteral("已启用") : QStringLiteral("已禁用")));
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        addLog(QStringLiteral("系统代理切换异常: %1").arg(*failure));
        notifyError(QStringLiteral("系统代理"), QStringLiteral("切换失败: %1").arg(*failure));
    }
    later(kSwitchGuard, [](DashboardController &controller) {
        controller.m_isTogglingSystemProxy = false;
        controller.addLog(QStringLiteral("系统代理防抖标志已重置，允许下次点击"));
    });
}

void DashboardController::toggleTunMode(bool enable)
{
    if (m_isTogglingTun) {
        addLog(QStringLiteral("TUN模式切换正在进行中，忽略重复点击"));
        return;
    }
    try {
        if (sameKindTaskRunning(QStringLiteral("TUN模式"), QStringLiteral("tun_mode"))) {
            addLog(QStringLiteral("检测到TUN模式任务正在执行中，忽略重复点击"));
            return;
        }
    } catch (const std::exception &error) {
        addLog(QStringLiteral("检查任务状态失败，继续执行: %1").arg(errorText(error)));
    }
    m_isTogglingTun = true;
    addLog(QStringLiteral("开始切换TUN模式: %1").arg(onOff(enable)));
    // The task may restart the core: the automatic restart keeps away meanwhile.
    m_isTunSwitching = true;
    detach(doToggleTunMode(enable), QStringLiteral("toggleTunMode"));
}

QCoro::Task<> DashboardController::doToggleTunMode(bool enable)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        auto task = std::make_shared<TunModeToggleTask>(
            m_isRunning, enable, taskId(QStringLiteral("tun_mode_")), [](bool, const QString &, bool) {},
            m_services.taskServices);
        addLog(QStringLiteral("开始执行TUN模式切换任务..."));
        const TaskResult result = co_await m_services.taskManager.addTask(task);
        if (!self) {
            co_return;
        }
        if (result.isSuccess) {
            addLog(QStringLiteral("TUN模式切换成功，更新UI状态为: %1").arg(onOff(enable)));
            setFlag(m_tunModeEnabled, enable, &DashboardController::tunModeEnabledChanged);
            notify(QStringLiteral("TUN模式"), result.message);
        } else {
            addLog(QStringLiteral("TUN模式切换失败，保持原有UI状态"));
            notifyError(QStringLiteral("TUN模式"), result.message);
        }
        addLog(QStringLiteral("TUN切换完成"));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        addLog(QStringLiteral("TUN模式切换异常: %1").arg(*failure));
        notifyError(QStringLiteral("TUN模式"), QStringLiteral("切换失败: %1").arg(*failure));
    }
    m_isTunSwitching = false;
    later(kSwitchGuard, [](DashboardController &controller) {
        controller.m_isTogglingTun = false;
        controller.addLog(QStringLiteral("TUN模式防抖标志已重置，允许下次点击"));
    });
}

void DashboardController::setProxyMode(const QString &mode)
{
    if (mode == m_proxyMode) {
        return;
    }
    detach(doSetProxyMode(mode), QStringLiteral("setProxyMode"));
}

QCoro::Task<> DashboardController::doSetProxyMode(QString mode)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        const QString oldMode = m_proxyMode;
        addLog(QStringLiteral("开始切换代理模式: %1 -> %2").arg(oldMode, mode));
        auto task = std::make_shared<ProxyModeChangeTask>(
            oldMode, taskId(QStringLiteral("mode_change_")), mode, [](bool, const QString &, const QString &) {},
            m_tunModeEnabled, m_services.taskServices);
        const TaskResult result = co_await m_services.taskManager.addTask(task);
        if (!self) {
            co_return;
        }
        if (result.isSuccess) {
            setText(m_proxyMode, mode, &DashboardController::proxyModeChanged);
            addLog(QStringLiteral("成功切换到模式: %1").arg(mode));
            notify(QStringLiteral("模式切换"), result.message);
        } else {
            addLog(QStringLiteral("切换模式失败: %1").arg(result.message));
            notifyError(QStringLiteral("模式切换失败"), result.message);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (self && failure) {
        addLog(QStringLiteral("代理模式切换异常: %1").arg(*failure));
        notifyError(QStringLiteral("模式切换失败"), QStringLiteral("切换异常: %1").arg(*failure));
    }
}

void DashboardController::refreshProxy()
{
    addLog(QStringLiteral("刷新代理状态"));
    notify(QStringLiteral("刷新"), QStringLiteral("代理状态已刷新"));
}

void DashboardController::resetTrafficStats() { detach(doResetTrafficStats(), QStringLiteral("resetTrafficStats")); }

QCoro::Task<> DashboardController::doResetTrafficStats()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        addLog(QStringLiteral("开始重置流量统计..."));
        auto task = std::make_shared<TrafficResetTask>(
            taskId(QStringLiteral("traffic_reset_")), [](bool, const QString &) {}, m_services.taskServices);
        const TaskResult result = co_await m_services.taskManager.addTask(task);
        if (!self) {
            co_return;
        }
        if (result.isSuccess) {
            addLog(QStringLiteral("流量统计已重置"));
            notify(QStringLiteral("成功"), result.message);
            detach(updateTrafficInfo(), QStringLiteral("traffic update"));
        } else {
            addLog(QStringLiteral("重置流量统计失败: %1").arg(result.message));
            notifyError(QStringLiteral("错误"), result.message);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (self && failure) {
        addLog(QStringLiteral("流量重置异常: %1").arg(*failure));
        notifyError(QStringLiteral("错误"), QStringLiteral("重置失败: %1").arg(*failure));
    }
}

// ---- node ----------------------------------------------------------------------------------

void DashboardController::loadSelectedNode() { detach(doLoadSelectedNode(), QStringLiteral("loadSelectedNode")); }

QCoro::Task<> DashboardController::doLoadSelectedNode()
{
    try {
        const QString name = m_services.configManager.getSelectedNodeName();
        if (!name.isEmpty() && name != kNoNodeText) {
            setText(m_selectedNodeName, name, &DashboardController::selectedNodeNameChanged);
            addLog(QStringLiteral("已从配置中加载选中节点: %1").arg(name));
            co_return;
        }
        const std::optional<NodeModel> node = m_services.configManager.getSelectedNode();
        if (node && node->name && !node->name->isEmpty()) {
            setText(m_selectedNodeName, *node->name, &DashboardController::selectedNodeNameChanged);
            addLog(QStringLiteral("已从存储中加载选中节点: %1").arg(*node->name));
        } else {
            setText(m_selectedNodeName, kNoNodeText, &DashboardController::selectedNodeNameChanged);
            addLog(QStringLiteral("未找到选中节点"));
        }
    } catch (const std::exception &error) {
        addLog(QStringLiteral("加载选中节点失败: %1").arg(errorText(error)));
    }
    co_return;
}

void DashboardController::clearSelectedNode()
{
    setText(m_selectedNodeName, kNoNodeText, &DashboardController::selectedNodeNameChanged);
    m_services.configManager.clearSelectedNode();
    addLog(QStringLiteral("已清除选中节点"));
}

void DashboardController::setSelectedNodeName(const QString &name)
{
    setText(m_selectedNodeName, name, &DashboardController::selectedNodeNameChanged);
}

void DashboardController::showProxyNodeList() { m_services.router.push(Router::kNodes); }

void DashboardController::updateProxyAddresses()
{
    if (!m_services.configManager.isInitialized()) {
        addLog(QStringLiteral("AppConfigManager未初始化，使用默认代理地址"));
        return;
    }
    const AppConfigModel &config = m_services.configManager.config();
    QStringList addresses;
    if (config.mixedPort) {
        addresses << QStringLiteral("http 127.0.0.1:%1").arg(*config.mixedPort)
                  << QStringLiteral("socks 127.0.0.1:%1").arg(*config.mixedPort);
    } else {
        if (config.port) {
            addresses << QStringLiteral("http 127.0.0.1:%1").arg(*config.port);
        }
        if (config.socksPort) {
            addresses << QStringLiteral("socks 127.0.0.1:%1").arg(*config.socksPort);
        }
    }
    if (addresses != m_proxyAddresses) {
        m_proxyAddresses = addresses;
        Q_EMIT proxyAddressesChanged();
    }
    addLog(QStringLiteral("已更新代理地址列表: %1个地址").arg(m_proxyAddresses.size()));
}

// ---- monitors ------------------------------------------------------------------------------

void DashboardController::startServiceStatusMonitor()
{
    stopServiceStatusMonitor();
    addLog(QStringLiteral("启动服务状态监控"));
    // A new or restarted core starts with a clean record.
    m_unansweredProbes = 0;
    setFlag(m_isServiceAvailable, true, &DashboardController::isServiceAvailableChanged);
    detach(updateServiceStatusInfo(), QStringLiteral("status update"));
    m_statusTimerRunning = true;
    detach(monitorLoop(Monitor { kStatusPeriod, &DashboardController::m_statusGeneration,
                           &DashboardController::stopServiceStatusMonitor,
                           &DashboardController::updateServiceStatusInfo, QStringLiteral("status update") },
               ++m_statusGeneration),
        QStringLiteral("status monitor"));
}

// Both monitors tick the same way: after each period, unless the controller closed, the monitor
// was restarted (a new generation) or the proxy stopped. A tick does not wait for the last one.
QCoro::Task<> DashboardController::monitorLoop(Monitor monitor, quint64 generation)
{
    QPointer self(this);
    Clock &clock = m_services.clock;
    for (;;) {
        co_await clock.sleep(monitor.period);
        if (!self || self->m_closed || self->*monitor.generation != generation) {
            co_return;
        }
        if (!m_isRunning) {
            (this->*monitor.stop)();
            co_return;
        }
        detach((this->*monitor.tick)(), monitor.tickName);
    }
}

void DashboardController::stopServiceStatusMonitor()
{
    if (m_statusTimerRunning) {
        m_statusTimerRunning = false;
        ++m_statusGeneration;
        setFlag(m_isServiceAvailable, false, &DashboardController::isServiceAvailableChanged);
        addLog(QStringLiteral("停止服务状态监控"));
    }
    setText(m_serviceStatusText, QString(), &DashboardController::serviceStatusTextChanged);
    setText(m_serviceStatusColor, QString(), &DashboardController::serviceStatusColorChanged);
    setText(m_serviceStatusDetail, QString(), &DashboardController::serviceStatusDetailChanged);
}

QCoro::Task<> DashboardController::updateServiceStatusInfo()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        const Json status = co_await m_services.backend.getServiceStatusInfo();
        if (!self) {
            co_return;
        }
        const bool expected = m_isRunning;
        bool available = false;
        if (expected) {
            available = co_await checkServiceStatusRealTime();
        } else {
            available = co_await m_services.backend.isServiceAvailable();
        }
        if (!self) {
            co_return;
        }
        const bool initialised = boolAt(status, "isInitialized");
        const bool connected = boolAt(entryAt(status, "connection"), "connected");
        if (expected && available) {
            co_await syncActualProxyStates();
            if (!self) {
                co_return;
            }
        }
        addLog(QStringLiteral("状态检查 - 期望运行:%1, 实际可用:%2, 停止中:%3, 重启中:%4, 自动重启启用:%5")
                   .arg(trueFalse(expected), trueFalse(available), trueFalse(m_isStopping),
                       trueFalse(m_isAutoRestarting), trueFalse(m_autoRestartEnabled)));
        if (expected && !available && !m_isStopping && !m_isAutoRestarting && !m_isTunSwitching) {
            co_await handleAutoRestart();
            if (!self) {
                co_return;
            }
        }
        const qint64 mixed = intAt(entryAt(status, "ports"), "mixed");
        QString text;
        QString color;
        if (m_isAutoRestarting) {
            text = QStringLiteral("正在自动重启服务...");
            color = kRestartingColor;
        } else if (initialised) {
            if (connected && available) {
                m_autoRestartAttempts = 0;
                text = QStringLiteral("运行中 - 端口: MIXED(%1)").arg(mixed);
                color = kRunningColor;
            } else {
                text = QStringLiteral("服务已停止");
                color = kStoppedColor;
            }
        } else {
            text = QStringLiteral("服务未初始化");
            color = kStoppedColor;
        }
        setText(m_serviceStatusText, text, &DashboardController::serviceStatusTextChanged);
        setText(m_serviceStatusColor, color, &DashboardController::serviceStatusColorChanged);
        const bool hasPorts = status.is_object() && status.contains("ports");
        setText(m_serviceStatusDetail,
            hasPorts && (connected || available) ? QStringLiteral(" MIXED:%1").arg(mixed) : QString(),
            &DashboardController::serviceStatusDetailChanged);
        setFlag(m_isServiceAvailable, connected || available, &DashboardController::isServiceAvailableChanged);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (self && failure) {
        addLog(QStringLiteral("更新服务状态信息失败: %1").arg(*failure));
        setText(m_serviceStatusText, QStringLiteral("状态获取失败"), &DashboardController::serviceStatusTextChanged);
        setText(m_serviceStatusColor, kFailedColor, &DashboardController::serviceStatusColorChanged);
        setText(m_serviceStatusDetail, QString(), &DashboardController::serviceStatusDetailChanged);
        setFlag(m_isServiceAvailable, false, &DashboardController::isServiceAvailableChanged);
    }
}

QCoro::Task<bool> DashboardController::checkServiceStatusRealTime()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        addLog(QStringLiteral("开始实时服务状态检查（无缓存）..."));
        if (!m_services.backend.isCoreChannelInitialized()) {
            addLog(QStringLiteral("实时检查：ClashService未初始化"));
            co_return false;
        }
        const bool running = co_await m_services.backend.isCoreRunning();
        if (!self) {
            co_return false;
        }
        addLog(QStringLiteral("实时检查：底层进程运行状态 = %1").arg(trueFalse(running)));
        if (!running) {
            co_return false;
        }
        const DashboardBackend::Probe probe = co_await m_services.backend.probeCore(kProbeTimeout);
        if (!self) {
            co_return false;
        }
        if (probe == DashboardBackend::Probe::answered) {
            m_unansweredProbes = 0;
        } else if (probe == DashboardBackend::Probe::unanswered) {
            // A live process is not yet a working core: one that has hung never answers again.
            ++m_unansweredProbes;
            addLog(QStringLiteral("实时检查：内核未响应状态请求 (%1/%2)")
                       .arg(m_unansweredProbes)
                       .arg(kMaxUnansweredProbes));
            if (m_unansweredProbes >= kMaxUnansweredProbes) {
                addLog(QStringLiteral("实时检查：内核连续%1次未响应，视为无响应").arg(m_unansweredProbes));
                co_return false;
            }
        }
        addLog(QStringLiteral("实时检查：Socket连接正常"));
        co_return true;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (self && failure) {
        addLog(QStringLiteral("实时服务状态检查出错: %1").arg(*failure));
    }
    co_return false;
}

QCoro::Task<> DashboardController::syncActualProxyStates()
{
    QPointer self(this);
    try {
        addLog(QStringLiteral("同步代理状态: 跳过TUN状态同步（使用任务驱动模式）"));
        const Json status = co_await m_services.backend.getServiceStatusInfo();
        if (!self) {
            co_return;
        }
        const Json ports = entryAt(status, "ports");
        if (intAt(ports, "mixed") <= 0 && intAt(ports, "http") <= 0) {
            co_return;
        }
        // Only a switch that shows off is corrected: the user may have turned it on meanwhile.
        if (!m_systemProxyEnabled && m_isRunning) {
            try {
                const bool actual = boolAt(m_services.backend.getSystemProxy(), "enabled");
                if (actual != m_systemProxyEnabled) {
                    addLog(QStringLiteral("同步系统代理状态: UI显示%1, 实际%2")
                               .arg(m_systemProxyEnabled ? QStringLiteral("已启用") : QStringLiteral("已禁用"),
                                   actual ? QStringLiteral("已启用") : QStringLiteral("已禁用")));
                    setFlag(m_systemProxyEnabled, actual, &DashboardController::systemProxyEnabledChanged);
                }
            } catch (const std::exception &error) {
                addLog(QStringLiteral("检查系统代理实际状态失败: %1").arg(errorText(error)));
            }
        }
    } catch (const std::exception &error) {
        if (self) {
            addLog(QStringLiteral("同步实际代理状态失败: %1").arg(errorText(error)));
        }
    }
}

void DashboardController::startTrafficMonitor()
{
    stopTrafficMonitor();
    if (!m_isRunning) {
        addLog(QStringLiteral("代理未运行，无法启动流量监控"));
        return;
    }
    addLog(QStringLiteral("启动流量监控"));
    setFlag(m_isTrafficMonitoring, true, &DashboardController::isTrafficMonitoringChanged);
    detach(updateTrafficInfo(), QStringLiteral("traffic update"));
    m_trafficTimerRunning = true;
    detach(monitorLoop(Monitor { kTrafficPeriod, &DashboardController::m_trafficGeneration,
                           &DashboardController::stopTrafficMonitor, &DashboardController::updateTrafficInfo,
                           QStringLiteral("traffic update") },
               ++m_trafficGeneration),
        QStringLiteral("traffic monitor"));
}

void DashboardController::stopTrafficMonitor()
{
    if (m_trafficTimerRunning) {
        m_trafficTimerRunning = false;
        ++m_trafficGeneration;
        setFlag(m_isTrafficMonitoring, false, &DashboardController::isTrafficMonitoringChanged);
        addLog(QStringLiteral("停止流量监控"));
    }
    setText(m_uploadSpeed, QStringLiteral("0 B/s"), &DashboardController::uploadSpeedChanged);
    setText(m_downloadSpeed, QStringLiteral("0 B/s"), &DashboardController::downloadSpeedChanged);
}

QCoro::Task<> DashboardController::updateTrafficInfo()
{
    QPointer self(this);
    try {
        const std::optional<Json> speed = co_await m_services.backend.getTrafficInfo();
        if (!self) {
            co_return;
        }
        if (speed) {
            setText(m_uploadSpeed, ClashManager::formatSpeed(intAt(*speed, "up")),
                &DashboardController::uploadSpeedChanged);
            setText(m_downloadSpeed, ClashManager::formatSpeed(intAt(*speed, "down")),
                &DashboardController::downloadSpeedChanged);
        }
        const std::optional<Json> total = co_await m_services.backend.getTotalTrafficInfo();
        if (!self) {
            co_return;
        }
        if (total) {
            setText(m_uploadTotal, ClashManager::formatTraffic(intAt(*total, "up")),
                &DashboardController::uploadTotalChanged);
            setText(m_downloadTotal, ClashManager::formatTraffic(intAt(*total, "down")),
                &DashboardController::downloadTotalChanged);
        }
    } catch (const std::exception &error) {
        if (self) {
            addLog(QStringLiteral("更新流量信息失败: %1").arg(errorText(error)));
        }
    }
}

// ---- automatic and manual restart ----------------------------------------------------------

void DashboardController::onProcessExit()
{
    if (m_closed || !m_isRunning || !m_autoRestartEnabled || m_isStopping || m_isAutoRestarting || m_isTunSwitching) {
        return;
    }
    addLog(QStringLiteral("检测到libclash-helper进程意外退出，立即触发自动重启检查"));
    QTimer::singleShot(0, this, [this] { detach(handleAutoRestart(), QStringLiteral("auto restart")); });
}

QCoro::Task<> DashboardController::handleAutoRestart()
{
    if (!m_autoRestartEnabled) {
        addLog(QStringLiteral("检测到服务异常，但自动重启功能已禁用"));
        co_return;
    }
    if (m_autoRestartAttempts >= kMaxAutoRestarts) {
        addLog(QStringLiteral("已达到最大自动重启次数(3)，停止自动重启"));
        notify(QStringLiteral("服务异常"),
            QStringLiteral("服务多次异常退出，已停止自动重启。请手动重新启动或检查系统状态。"), QString(),
            std::chrono::seconds(5));
        co_return;
    }
    const QDateTime now = m_services.clock.now();
    if (m_lastAutoRestartTime) {
        const qint64 elapsed = m_lastAutoRestartTime->msecsTo(now);
        const qint64 cooldown = std::chrono::milliseconds(kRestartCooldown).count();
        if (elapsed < cooldown) {
            addLog(QStringLiteral("自动重启冷却中，剩余时间: %1秒").arg((cooldown - elapsed) / 1000));
            co_return;
        }
    }
    // Set before the first wait, so that a second caller in the same moment stops above.
    m_isAutoRestarting = true;
    const int attempt = ++m_autoRestartAttempts;
    m_lastAutoRestartTime = now;

    addLog(QStringLiteral("检测到服务异常退出，开始自动重启 (尝试 %1/%2)").arg(attempt).arg(kMaxAutoRestarts));
    addLog(QStringLiteral("暂停流量和服务状态监控，等待重启完成"));
    stopTrafficMonitor();
    stopServiceStatusMonitor();
    notify(QStringLiteral("自动重启"),
        QStringLiteral("检测到服务异常，正在自动重启... (尝试 %1/%2)").arg(attempt).arg(kMaxAutoRestarts));

    QPointer self(this);
    auto reported = std::make_shared<bool>(false);
    auto task = std::make_shared<AutoRestartTask>(
        taskId(QStringLiteral("auto_restart_")),
        [self, reported](bool success, const QString &message) {
            *reported = true;
            if (self) {
                self->onAutoRestartComplete(success, message);
            }
        },
        m_proxyMode, m_systemProxyEnabled, m_tunModeEnabled, m_services.taskServices);
    const TaskResult result = co_await m_services.taskManager.addTask(task);
    // A task that ended without calling back (a time-out) still ends the restart.
    if (self && !*reported) {
        onAutoRestartComplete(result.isSuccess, result.message);
    }
}

void DashboardController::onAutoRestartComplete(bool success, const QString &message)
{
    m_isAutoRestarting = false;
    if (m_closed) {
        return;
    }
    if (success) {
        addLog(QStringLiteral("自动重启完成，所有配置已恢复"));
        setIsRunning(true);
        setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
        setText(m_statusMessage, QStringLiteral("运行中"), &DashboardController::statusMessageChanged);
        addLog(QStringLiteral("恢复流量和服务状态监控"));
        startTrafficMonitor();
        startServiceStatusMonitor();
        m_autoRestartAttempts = 0;
        notify(QStringLiteral("自动重启成功"), message.isEmpty() ? QStringLiteral("服务已自动重启并恢复配置") : message,
            kSuccessBackground, std::chrono::seconds(4));
    } else {
        addLog(QStringLiteral("自动重启失败: %1").arg(message));
        notify(QStringLiteral("自动重启失败"),
            message.isEmpty() ? QStringLiteral("服务自动重启失败，请手动重新启动") : message, kWarningBackground);
    }
}

void DashboardController::resetAutoRestartState()
{
    m_autoRestartAttempts = 0;
    m_lastAutoRestartTime.reset();
    m_isAutoRestarting = false;
    m_isTunSwitching = false;
    addLog(QStringLiteral("自动重启状态已重置"));
}

QCoro::Task<> DashboardController::showKernelConnectionFailedDialog()
{
    QPointer self(this);
    QString cancelText = QStringLiteral("重试连接");
    QString message
        = QStringLiteral("内核进程运行中，但连接检测失败。\n\n可能原因：\n• 内核正在启动中\n• Socket连接超时\n• "
                         "内核响应异常\n• 端口被占用\n\n建议手动重启内核以恢复正常连接。");
    QString title = QStringLiteral("内核连接异常");
    AppDialogs::Action nothing;
    const AppDialogs::Choice choice
        = co_await m_services.dialogs.showConfirmDialog(cancelText, message, nothing, nothing, title);
    if (!self || m_closed) {
        co_return;
    }
    if (choice == AppDialogs::Choice::cancelled) {
        addLog(QStringLiteral("用户选择重试连接"));
        later(kRetryDelay, [](DashboardController &controller) { controller.startProxy(); });
    } else if (choice == AppDialogs::Choice::confirmed) {
        addLog(QStringLiteral("用户选择手动重启内核（连接异常）"));
        co_await performManualRestart();
    }
}

QCoro::Task<> DashboardController::showKernelNotStartedDialog()
{
    QPointer self(this);
    QString cancelText = QStringLiteral("取消");
    QString message
        = QStringLiteral("检测到代理内核未启动或进程意外退出。\n\n可能原因：\n• 进程被手动结束\n• "
                         "系统资源不足\n• 防火墙阻止运行\n• 应用权限不足\n\n请选择手动重启内核以恢复服务。");
    QString title = QStringLiteral("内核未启动");
    AppDialogs::Action nothing;
    const AppDialogs::Choice choice
        = co_await m_services.dialogs.showConfirmDialog(cancelText, message, nothing, nothing, title);
    if (!self || m_closed) {
        co_return;
    }
    if (choice == AppDialogs::Choice::cancelled) {
        addLog(QStringLiteral("用户取消手动重启"));
    } else if (choice == AppDialogs::Choice::confirmed) {
        addLog(QStringLiteral("用户选择手动重启内核"));
        co_await performManualRestart();
    }
}

QCoro::Task<> DashboardController::performManualRestart()
{
    QPointer self(this);
    addLog(QStringLiteral("开始执行手动重启内核..."));
    notify(QStringLiteral("正在重启"), QStringLiteral("正在手动重启代理内核，请稍候..."), QString(),
        std::chrono::seconds(3), true);
    auto reported = std::make_shared<bool>(false);
    auto task = std::make_shared<AutoRestartTask>(
        taskId(QStringLiteral("manual_restart_")),
        [self, reported](bool success, const QString &message) {
            *reported = true;
            if (self) {
                self->detach(self->afterManualRestart(success, message), QStringLiteral("manual restart"));
            }
        },
        m_proxyMode, m_systemProxyEnabled, m_tunModeEnabled, m_services.taskServices);
    const TaskResult result = co_await m_services.taskManager.addTask(task);
    if (self && !*reported) {
        co_await afterManualRestart(result.isSuccess, result.message);
    }
}

QCoro::Task<> DashboardController::afterManualRestart(bool success, QString message)
{
    if (m_closed) {
        co_return;
    }
    if (success) {
        addLog(QStringLiteral("手动重启内核成功"));
        resetAutoRestartState();
        addLog(QStringLiteral("等待内核完全启动..."));
        notify(QStringLiteral("重启成功"), QStringLiteral("内核已重启，正在启动代理服务..."), kSuccessBackground);
        later(kAfterManualRestart, [](DashboardController &controller) {
            controller.addLog(QStringLiteral("重新尝试启动代理服务..."));
            controller.startProxy();
        });
        co_return;
    }
    addLog(QStringLiteral("手动重启内核失败: %1").arg(message));
    showErrorDialog(
        QStringLiteral("手动重启内核失败：\n%1\n\n建议：\n• 检查应用权限\n• 重新启动应用\n• 联系技术支持").arg(message),
        QStringLiteral("重启失败"));
}

// ---- account -------------------------------------------------------------------------------

void DashboardController::fetchUserInfo() { detach(doFetchUserInfo(), QStringLiteral("fetchUserInfo")); }

QCoro::Task<> DashboardController::doFetchUserInfo()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        setFlag(m_isLoadingUserInfo, true, &DashboardController::isLoadingUserInfoChanged);
        addLog(QStringLiteral("正在获取用户信息..."));
        const UserModel user = co_await m_services.backend.fetchUserInfo();
        if (!self) {
            co_return;
        }
        m_userInfo = user;
        Q_EMIT userInfoChanged();
        updateUserInfoDisplay(user);
        addLog(QStringLiteral("用户信息获取成功"));
        setFlag(m_isLoadingUserInfo, false, &DashboardController::isLoadingUserInfoChanged);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (self && failure) {
        setFlag(m_isLoadingUserInfo, false, &DashboardController::isLoadingUserInfoChanged);
        addLog(QStringLiteral("获取用户信息失败: %1").arg(*failure));
        notify(QStringLiteral("错误"), QStringLiteral("获取用户信息失败，请重试"));
    }
}

void DashboardController::refreshUserInfo() { detach(doRefreshUserInfo(), QStringLiteral("refreshUserInfo")); }

QCoro::Task<> DashboardController::doRefreshUserInfo()
{
    QPointer self(this);
    addLog(QStringLiteral("刷新用户信息"));
    co_await doFetchUserInfo();
    if (self) {
        notify(QStringLiteral("刷新"), QStringLiteral("用户信息已刷新"));
    }
}

namespace
{
enum class Parsed { ok, unparsable, otherKind };

// A traffic counter: integers as they are, other numbers truncated, decimal texts parsed.
Parsed readCounter(const Json &value, qint64 &out)
{
    if (value.is_number_integer()) {
        out = value.get<qint64>();
        return Parsed::ok;
    }
    if (value.is_number_float()) {
        out = static_cast<qint64>(std::trunc(value.get<double>()));
        return Parsed::ok;
    }
    if (value.is_string()) {
        bool ok = false;
        out = QString::fromStdString(value.get<std::string>()).toLongLong(&ok, 10);
        if (!ok) {
            out = 0;
        }
        return ok ? Parsed::ok : Parsed::unparsable;
    }
    out = 0;
    return Parsed::otherKind;
}

// A decimal text of any length compared with 2^50 without overflowing.
bool exceedsUnlimitedThreshold(const QString &digits)
{
    static const QString kThreshold = QString::number(DashboardController::kUnlimitedThreshold);
    QString trimmed = digits;
    while (trimmed.size() > 1 && trimmed.startsWith(QLatin1Char('0'))) {
        trimmed.remove(0, 1);
    }
    if (trimmed.size() != kThreshold.size()) {
        return trimmed.size() > kThreshold.size();
    }
    return trimmed > kThreshold;
}
} // namespace

void DashboardController::updateUserInfoDisplay(const UserModel &user)
{
    try {
        if (user.account && !user.account->isEmpty()) {
            setText(m_userAccount, *user.account, &DashboardController::userAccountChanged);
        }
        if (user.expiredAt) {
            setText(m_expiryText, *user.expiredAt, &DashboardController::expiryTextChanged);
        }
        if (!present(user.transferEnable) || !present(user.u) || !present(user.d)) {
            return;
        }
        qint64 upload = 0;
        if (readCounter(*user.u, upload) == Parsed::unparsable) {
            m_services.logger.error(QStringLiteral("无法解析上传流量数据: %1").arg(jsonText(*user.u)));
        }
        qint64 download = 0;
        qint64 used = upload;
        switch (readCounter(*user.d, download)) {
        case Parsed::ok:
            used = upload + download;
            break;
        case Parsed::unparsable:
            m_services.logger.error(QStringLiteral("无法解析下载流量数据: %1").arg(jsonText(*user.d)));
            break;
        case Parsed::otherKind:
            break;
        }

        qint64 allowance = 0;
        bool unlimited = false;
        const Json &transfer = *user.transferEnable;
        if (transfer.is_string()) {
            const QString text = QString::fromStdString(transfer.get<std::string>()).trimmed();
            static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
            if (kInteger.match(text).hasMatch()) {
                const bool negative = text.startsWith(QLatin1Char('-'));
                const QString digits = text.startsWith(QLatin1Char('+')) || negative ? text.mid(1) : text;
                if (!negative && exceedsUnlimitedThreshold(digits)) {
                    unlimited = true;
                } else {
                    allowance = text.toLongLong();
                }
            }
        } else if (transfer.is_number()) {
            readCounter(transfer, allowance);
        }

        setText(m_usedTrafficText, formatTraffic(used), &DashboardController::usedTrafficTextChanged);
        setText(m_totalTrafficText, unlimited ? QStringLiteral("无限制") : formatTraffic(allowance),
            &DashboardController::totalTrafficTextChanged);
        QString percent;
        if (unlimited) {
            percent = QStringLiteral("0.1%");
        } else if (allowance < 1) {
            percent = QStringLiteral("0.0%");
        } else {
            percent = QString::number(static_cast<double>(used) / static_cast<double>(allowance) * 100.0, 'f', 1)
                + QLatin1Char('%');
        }
        setText(m_trafficPercentText, percent, &DashboardController::trafficPercentTextChanged);
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("更新用户信息显示时出错: %1").arg(errorText(error)));
    }
}

QString DashboardController::formatTraffic(qint64 bytes)
{
    if (bytes < 1) {
        return QStringLiteral("0 B");
    }
    static const char *const kUnits[] = { "B", "KB", "MB", "GB", "TB", "PB" };
    double value = static_cast<double>(bytes);
    int divisions = 0;
    while (value >= 1024.0 && divisions < 5) {
        value /= 1024.0;
        ++divisions;
    }
    if (divisions == 0) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 2), QLatin1String(kUnits[divisions]));
}

void DashboardController::rechargeAccount()
{
    const auto &sys = m_services.configManager.getSysConfig();
    openAccountPage(QStringLiteral("点击了充值续费"), sys ? sys->userBuy : std::nullopt, true,
        QStringLiteral("充值续费"), QStringLiteral("充值链接未找到，请重新登录"));
}

void DashboardController::showTutorial()
{
    const auto &sys = m_services.configManager.getSysConfig();
    openAccountPage(QStringLiteral("点击了使用教程"), sys ? sys->userTutorial : std::nullopt, false,
        QStringLiteral("使用教程"), QStringLiteral("教程链接未找到，请重新登录"));
}

void DashboardController::shareReferralLink()
{
    const auto &sys = m_services.configManager.getSysConfig();
    openAccountPage(QStringLiteral("点击了推广地址"), sys ? sys->affurl : std::nullopt, true,
        QStringLiteral("推广地址"), QStringLiteral("推广链接未找到，请重新登录"));
}

void DashboardController::contactSupport()
{
    const auto &sys = m_services.configManager.getSysConfig();
    openAccountPage(QStringLiteral("点击了在线客服"), sys ? sys->userTicket : std::nullopt, true,
        QStringLiteral("在线客服"), QStringLiteral("客服链接未找到，请重新登录"));
}

void DashboardController::openAccountPage(const QString &logLine, const std::optional<QString> &address, bool withAuth,
    const QString &missingTitle, const QString &missingMessage)
{
    addLog(logLine);
    if (!address || address->isEmpty()) {
        notify(missingTitle, missingMessage);
        return;
    }
    // The password goes to web pages only: a mail link or a refused scheme never carries it.
    const QString scheme = QUrl(*address).scheme().toLower();
    if (!withAuth || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        openUrl(*address, {});
        return;
    }
    const QByteArray query = authQuery();
    if (!query.isEmpty()) {
        addLog(QStringLiteral("正在打开链接(带认证参数)"));
    }
    openUrl(*address, query);
}

QByteArray DashboardController::authQuery()
{
    m_services.preferences.init();
    const std::optional<QString> email = m_services.preferences.getString(QStringLiteral("user_email"));
    const std::optional<QString> password = m_services.preferences.getString(QStringLiteral("user_password"));
    if (!email || email->isEmpty() || !password || password->isEmpty()) {
        return {};
    }
    // Each value is percent-encoded: an "&" or "#" in a password must neither end the value
    // nor start a fragment.
    return "email=" + QUrl::toPercentEncoding(*email) + "&password=" + QUrl::toPercentEncoding(*password);
}

QUrl DashboardController::withCredentials(const QUrl &page, const QByteArray &authQuery)
{
    // Appended to the end of the address as it is written, so the page's own route survives:
    // panels that route by fragment ("#/plan") read the parameters after the route, others
    // from the query.
    const bool hasParameters
        = page.hasFragment() ? page.fragment(QUrl::FullyEncoded).contains(QLatin1Char('?')) : page.hasQuery();
    return QUrl::fromEncoded(page.toEncoded() + (hasParameters ? "&" : "?") + authQuery, QUrl::StrictMode);
}

void DashboardController::openUrl(const QString &address, const QByteArray &authQuery)
{
    // The logged address is the page itself: the credentials never reach a log line.
    try {
        addLog(QStringLiteral("正在打开链接: %1").arg(address));
        QUrl url(address);
        if (!authQuery.isEmpty() && url.isValid()) {
            url = withCredentials(url, authQuery);
        }
        if (m_services.urls.launch(url)) {
            return;
        }
        addLog(QStringLiteral("无法打开链接: %1").arg(address));
        notify(QStringLiteral("打开失败"), QStringLiteral("无法打开链接"));
    } catch (const std::exception &error) {
        addLog(QStringLiteral("打开链接时出错: %1").arg(errorText(error)));
        notify(QStringLiteral("错误"), QStringLiteral("打开链接时出错"));
    }
}
