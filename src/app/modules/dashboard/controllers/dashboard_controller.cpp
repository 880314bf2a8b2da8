#include "dashboard_controller.h"

#include "app/base/clock.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/routes/router.h"
#include "app/utils/security_helper.h"
#include "app/widgets/app_dialogs.h"
#include "dashboard_backend.h"
#include "dashboard_support.h"

#include <QCoreApplication>
#include <QPointer>

using namespace dashboard;

namespace
{
// Waits `delay` and runs `action` when the controller still exists and is not closed.
QCoro::Task<> runLater(QPointer<DashboardController> self, Clock &clock, std::chrono::milliseconds delay,
    std::function<void(DashboardController &)> action)
{
    // The pointer and the action are copies held in the coroutine, but the clock is a reference
    // and must outlive the wait.
    co_await clock.sleep(delay);
    if (self) {
        action(*self);
    }
}
} // namespace

// m_links is built from members of m_services, so m_services has to be initialised first; the
// order of declaration in the class decides that. The two callbacks capture `this`, which holds as
// long as m_links stays a member.
DashboardController::DashboardController(DashboardServices services, QObject *parent)
    : RouteController(services.notifications, parent)
    , m_services(std::move(services))
    , m_links(
          m_services.preferences, m_services.urls, [this](const QString &line) { addLog(line); },
          [this](const QString &title, const QString &message) { notify(title, message); })
{
    addLog(QStringLiteral("系统初始化完成"));
    updateProxyAddresses();
    QPointer self(this);
    // The handler checks a QPointer because the backend may belong to someone else and call it
    // after the controller has gone.
    m_services.backend.setOnProcessExit([self] {
        if (self) {
            self->onProcessExit();
        }
    });
}

// Closing from the destructor covers a controller that was not closed before. Members are still
// alive in the destructor's body, so onClose() can reach a backend owned through m_ownedBackend.
DashboardController::~DashboardController()
{
    if (!m_closed) {
        onClose();
    }
}

// Takes over the objects the services already refer to; m_services is not changed. The dialog
// becomes a QObject child, and children are deleted after the class's own members, so it outlives
// the owned backend that refers to it. A null dialog is accepted.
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

// Safe to call twice: the second call returns at once, so the generations move on once.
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
    // An empty handler replaces the one set in the constructor, so a core that exits after closing
    // no longer reaches onProcessExit().
    m_services.backend.setOnProcessExit({});
}

// ---- small helpers -------------------------------------------------------------------------

void DashboardController::addLog(const QString &message)
{
    const QString stamp = m_services.clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_activityLog.append(QStringLiteral("[%1] %2").arg(stamp, message));
    // The oldest lines go first. Once the log holds kMaxLogLines, each new line pushes one out.
    while (m_activityLog.size() > kMaxLogLines) {
        m_activityLog.removeFirst();
    }
    Q_EMIT activityLogChanged();
}

// Splits the check in two: runLater() tests that the controller exists, and the wrapper tests
// m_closed, since a closed controller can still be alive when the delay ends.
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

// Appends the clock's milliseconds since the epoch: one second after it, the prefix "x" gives
// "x1000". Two calls with the same prefix in the same millisecond give the same id.
QString DashboardController::taskId(const QString &prefix) const
{
    return prefix + QString::number(m_services.clock.now().toMSecsSinceEpoch());
}

void DashboardController::notifyError(const QString &title, const QString &message)
{
    notify(title, message, kErrorBackground, kWhite);
}

// The lambda is a coroutine that outlives this function, so it captures nothing: a capture would
// die with the closure. The texts are passed by value and the two placeholders are its locals, so
// they last until the dialog is answered.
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

void DashboardController::setIsRunning(bool value)
{
    setFlag(m_isRunning, value, &DashboardController::isRunningChanged);
}

void DashboardController::setIsStopping(bool value)
{
    setFlag(m_isStopping, value, &DashboardController::isStoppingChanged);
}

// Matches parts of the name or of the id, with case respected. An id from taskId() is found by its
// prefix, whatever time follows it. An empty `name` or `idPart` would match any running task,
// because every string contains the empty one.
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
    addLog(QStringLiteral("Dashboard页面初始化，触发状态同步"));
    detach(doFirstFrame(), QStringLiteral("dashboard initialisation"));
}

void DashboardController::onResumed() { addLog(QStringLiteral("应用恢复到前台，触发状态同步")); }

QCoro::Task<> DashboardController::doFirstFrame()
{
    QPointer self(this);
    co_await m_services.clock.sleep(kFirstFrameDelay);
    // The screen may have been left during the delay; a controller that is closed but not yet
    // deleted must not start loading.
    if (!self || m_closed) {
        co_return;
    }
    const std::optional<QString> failure = co_await failureOf(initializeAndLoadSettings());
    if (!self) {
        co_return;
    }
    if (failure) {
        addLog(QStringLiteral("初始化设置失败: %1").arg(*failure));
        m_services.logger.error(QStringLiteral("初始化设置失败"), *failure, QStringLiteral("dashboard initialisation"));
    }
    // Cleared after success and failure alike, so a failed start does not leave the screen
    // initialising.
    setFlag(m_isInitializing, false, &DashboardController::isInitializingChanged);
}

// The steps run one after another. A failed user request is absorbed in doFetchUserInfo() and a
// failed status in initializeServiceStatus(), so neither ends the chain. What still throws is
// logged and passed on to doFirstFrame().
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

// The e-mail from the login data is shown at once, so the card has a name while the request runs.
// Without a token no request is made. Nothing is touched after the co_await, so no QPointer is
// needed.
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
    const std::optional<QString> failure = co_await failureOf(showInitialServiceStatus());
    if (self && failure) {
        addLog(QStringLiteral("初始化服务状态显示失败: %1").arg(*failure));
        setText(m_serviceStatusText, QCoreApplication::translate("DashboardController", "服务状态未知"),
            &DashboardController::serviceStatusTextChanged);
        setText(m_serviceStatusColor, kUnknownColor, &DashboardController::serviceStatusColorChanged);
        setText(m_serviceStatusDetail, QString(), &DashboardController::serviceStatusDetailChanged);
        setFlag(m_tunModeEnabled, false, &DashboardController::tunModeEnabledChanged);
        setFlag(m_systemProxyEnabled, false, &DashboardController::systemProxyEnabledChanged);
    }
}

QCoro::Task<> DashboardController::showInitialServiceStatus()
{
    QPointer self(this);
    addLog(QStringLiteral("初始化服务状态显示"));
    co_await updateServiceStatusInfo();
    if (!self) {
        co_return;
    }
    // Caught separately from the status update above, so unreadable switches are set to off while
    // the status text just shown stays.
    const std::optional<QString> failure = co_await failureOf(readInitialSwitches());
    if (!self) {
        co_return;
    }
    if (failure) {
        addLog(QStringLiteral("初始化时状态读取失败: %1").arg(*failure));
        setFlag(m_tunModeEnabled, false, &DashboardController::tunModeEnabledChanged);
        setFlag(m_systemProxyEnabled, false, &DashboardController::systemProxyEnabledChanged);
    }
    addLog(QStringLiteral("服务状态显示初始化完成"));
}

// The switches as the core's configuration and the system have them when the screen opens.
QCoro::Task<> DashboardController::readInitialSwitches()
{
    QPointer self(this);
    const Json status = co_await m_services.backend.getServiceStatusInfo();
    if (!self) {
        co_return;
    }
    if (boolAt(status, "isInitialized")) {
        addLog(QStringLiteral("ClashManager已初始化，读取基本配置状态"));
        // TUN and the system proxy have a try block each, so a fault in the first does not keep
        // the second from being read. They also end differently: TUN falls back to off, while the
        // proxy switch keeps its value.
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
}
// ---- node ----------------------------------------------------------------------------------

void DashboardController::loadSelectedNode() { detach(doLoadSelectedNode(), QStringLiteral("loadSelectedNode")); }

// Tries the stored name, then the stored node's own name, then shows the "no node" text. An
// exception leaves the shown name as it was. Nothing is awaited here, so the controller cannot
// vanish midway and no QPointer is held.
QCoro::Task<> DashboardController::doLoadSelectedNode()
{
    try {
        const QString name = m_services.configManager.getSelectedNodeName();
        // The stored name may be the "no node" text itself, which counts as no selection and goes
        // on to the node record.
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

// Clears the stored selection as well as the text; otherwise the next doLoadSelectedNode() would
// bring the old node back. setSelectedNodeName() below changes the text alone and stores nothing.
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
    // The configuration is not read before it is initialised; the list keeps what it held.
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
    // The signal goes out only when the list differs, order included, so a repeated call does not
    // make the view rebuild. The log line is written either way.
    if (addresses != m_proxyAddresses) {
        m_proxyAddresses = addresses;
        Q_EMIT proxyAddressesChanged();
    }
    addLog(QStringLiteral("已更新代理地址列表: %1个地址").arg(m_proxyAddresses.size()));
}
