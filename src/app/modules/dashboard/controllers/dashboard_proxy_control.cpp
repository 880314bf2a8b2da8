// The proxy control of the dashboard: start (security check, status pre-check, sign-in, the
// start task), stop, the system proxy and TUN switches, the mode and the traffic reset.
#include "dashboard_controller.h"

#include "app/core/app_config_manager.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/core/service_tasks/tasks/authenticate_task.h"
#include "app/core/service_tasks/tasks/proxy_mode_change_task.h"
#include "app/core/service_tasks/tasks/proxy_start_task.h"
#include "app/core/service_tasks/tasks/proxy_stop_task.h"
#include "app/core/service_tasks/tasks/system_proxy_toggle_task.h"
#include "app/core/service_tasks/tasks/traffic_reset_task.h"
#include "app/core/service_tasks/tasks/tun_mode_toggle_task.h"
#include "dashboard_backend.h"
#include "dashboard_support.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

using namespace dashboard;

// ---- start ---------------------------------------------------------------------------------

void DashboardController::startProxy() { detach(doStartProxy(), QStringLiteral("startProxy")); }

void DashboardController::togglePower()
{
    if (m_isStarting || m_isStopping) {
        return;
    }
    if (m_isRunning) {
        stopProxy();
    } else {
        startProxy();
    }
}

QCoro::Task<> DashboardController::doStartProxy()
{
    QPointer self(this);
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
    const std::optional<QString> failure = co_await failureOf(startChecked(endChecks));
    if (self && failure) {
        failStart(QStringLiteral("启动代理失败: %1").arg(*failure),
            QCoreApplication::translate("DashboardController", "代理服务启动失败: %1").arg(*failure),
            AfterFailedStart::autoRestart);
    }
}

void DashboardController::failStart(const QString &logLine, const QString &dialogMessage, AfterFailedStart next)
{
    setIsRunning(false);
    setFlag(m_isStarting, false, &DashboardController::isStartingChanged);
    setText(m_statusMessage, QCoreApplication::translate("DashboardController", "启动失败"),
        &DashboardController::statusMessageChanged);
    addLog(logLine);
    if (next == AfterFailedStart::autoRestart && m_autoRestartEnabled && !m_isAutoRestarting && !m_isTunSwitching) {
        addLog(QStringLiteral("启动失败，检查是否可以自动重启..."));
        QTimer::singleShot(0, this, [this] { detach(handleAutoRestart(), QStringLiteral("auto restart")); });
    } else {
        showErrorDialog(dialogMessage, QCoreApplication::translate("DashboardController", "启动失败"));
    }
}

// The checks, the sign-in and the start task; throws what they threw.
QCoro::Task<> DashboardController::startChecked(ScopeExit &endChecks)
{
    QPointer self(this);
    if (m_isStopping) {
        const QString message
            = QCoreApplication::translate("DashboardController", "代理服务正在停止中，请等待几秒后再尝试启动");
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
                showErrorDialog(QCoreApplication::translate("DashboardController",
                                    "程序仍然被安全软件拦截，请按照提示将相关目录添加到白名单后重试。"),
                    QCoreApplication::translate("DashboardController", "启动失败"));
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
    setText(m_statusMessage, QCoreApplication::translate("DashboardController", "正在启动代理..."),
        &DashboardController::statusMessageChanged);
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
        setText(m_statusMessage, QCoreApplication::translate("DashboardController", "验证失败"),
            &DashboardController::statusMessageChanged);
        showErrorDialog(authResult.message, QStringLiteral("认证失败"));
        co_return;
    }
    addLog(QStringLiteral("用户认证成功"));
    setText(m_statusMessage, QCoreApplication::translate("DashboardController", "认证成功，正在启动代理核心..."),
        &DashboardController::statusMessageChanged);
    co_await executeProxyStartTask();
}

QCoro::Task<> DashboardController::executeProxyStartTask()
{
    QPointer self(this);
    const std::optional<QString> failure = co_await failureOf(submitProxyStartTask());
    if (self && failure) {
        failStart(QStringLiteral("提交代理启动任务失败: %1").arg(*failure),
            QCoreApplication::translate("DashboardController", "任务提交失败: %1").arg(*failure),
            AfterFailedStart::tell);
    }
}

QCoro::Task<> DashboardController::submitProxyStartTask()
{
    QPointer self(this);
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
        setText(m_statusMessage, QCoreApplication::translate("DashboardController", "代理服务已启动"),
            &DashboardController::statusMessageChanged);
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
            notify(QCoreApplication::translate("DashboardController", "成功"),
                QCoreApplication::translate("DashboardController", "代理服务已启动"));
        } else {
            notify(QCoreApplication::translate("DashboardController", "成功"),
                QCoreApplication::translate("DashboardController", "代理服务已启动，但网络可能需要几秒时间才能生效"),
                kWarningBackground, kWhite);
        }
        co_return;
    }
    failStart(QStringLiteral("代理启动任务失败: %1").arg(result.message), shown(result.message),
        AfterFailedStart::autoRestart);
}

// ---- stop ----------------------------------------------------------------------------------

void DashboardController::stopProxy() { detach(doStopProxy(), QStringLiteral("stopProxy")); }

QCoro::Task<> DashboardController::doStopProxy()
{
    QPointer self(this);
    const std::optional<QString> failure = co_await failureOf(submitProxyStopTask());
    if (self && failure) {
        addLog(QStringLiteral("提交代理停止任务失败: %1").arg(*failure));
        setIsStopping(false);
        notifyError(QCoreApplication::translate("DashboardController", "停止失败"),
            QCoreApplication::translate("DashboardController", "任务提交失败: %1").arg(*failure));
    }
}

QCoro::Task<> DashboardController::submitProxyStopTask()
{
    QPointer self(this);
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
        setText(m_statusMessage, QCoreApplication::translate("DashboardController", "已停止"),
            &DashboardController::statusMessageChanged);
        notify(QCoreApplication::translate("DashboardController", "成功"), shown(result.message));
        // A start right after a stop would meet a core that is still letting go of its ports.
        later(kStopGuard, [](DashboardController &controller) {
            controller.setIsStopping(false);
            controller.addLog(QStringLiteral("代理服务已完全停止，可以重新启动"));
        });
    } else {
        addLog(QStringLiteral("停止代理服务失败: %1").arg(result.message));
        setIsStopping(false);
        notifyError(QCoreApplication::translate("DashboardController", "停止失败"), shown(result.message));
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
        if (sameKindTaskRunning(
                QCoreApplication::translate("DashboardController", "系统代理"), QStringLiteral("sys_proxy"))) {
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
    const std::optional<QString> failure = co_await failureOf(switchSystemProxy(enable));
    if (!self) {
        co_return;
    }
    if (failure) {
        addLog(QStringLiteral("系统代理切换异常: %1").arg(*failure));
        notifyError(QCoreApplication::translate("DashboardController", "系统代理"),
            QCoreApplication::translate("DashboardController", "切换失败: %1").arg(*failure));
    }
    later(kSwitchGuard, [](DashboardController &controller) {
        controller.m_isTogglingSystemProxy = false;
        controller.addLog(QStringLiteral("系统代理防抖标志已重置，允许下次点击"));
    });
}

QCoro::Task<> DashboardController::switchSystemProxy(bool enable)
{
    QPointer self(this);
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
            notify(QCoreApplication::translate("DashboardController", "系统代理"), shown(result.message));
        } else {
            addLog(QStringLiteral("系统代理切换失败，保持原有UI状态"));
            notifyError(QCoreApplication::translate("DashboardController", "系统代理"), shown(result.message));
        }
    } else {
        addLog(QStringLiteral("代理服务未运行，更新UI状态为: %1").arg(onOff(enable)));
        setFlag(m_systemProxyEnabled, enable, &DashboardController::systemProxyEnabledChanged);
        notify(QCoreApplication::translate("DashboardController", "系统代理"),
            QCoreApplication::translate("DashboardController", "系统代理%1 (将在代理启动后生效)")
                .arg(enable ? QCoreApplication::translate("DashboardController", "已启用")
                            : QCoreApplication::translate("DashboardController", "已禁用")));
    }
}

void DashboardController::toggleTunMode(bool enable)
{
    if (m_isTogglingTun) {
        addLog(QStringLiteral("TUN模式切换正在进行中，忽略重复点击"));
        return;
    }
    try {
        if (sameKindTaskRunning(
                QCoreApplication::translate("DashboardController", "TUN模式"), QStringLiteral("tun_mode"))) {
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
    const std::optional<QString> failure = co_await failureOf(switchTunMode(enable));
    if (!self) {
        co_return;
    }
    if (failure) {
        addLog(QStringLiteral("TUN模式切换异常: %1").arg(*failure));
        notifyError(QCoreApplication::translate("DashboardController", "TUN模式"),
            QCoreApplication::translate("DashboardController", "切换失败: %1").arg(*failure));
    }
    m_isTunSwitching = false;
    later(kSwitchGuard, [](DashboardController &controller) {
        controller.m_isTogglingTun = false;
        controller.addLog(QStringLiteral("TUN模式防抖标志已重置，允许下次点击"));
    });
}

QCoro::Task<> DashboardController::switchTunMode(bool enable)
{
    QPointer self(this);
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
        notify(QCoreApplication::translate("DashboardController", "TUN模式"), shown(result.message));
    } else {
        addLog(QStringLiteral("TUN模式切换失败，保持原有UI状态"));
        notifyError(QCoreApplication::translate("DashboardController", "TUN模式"), shown(result.message));
    }
    addLog(QStringLiteral("TUN切换完成"));
}

void DashboardController::setProxyMode(const QString &mode)
{
    // m_proxyMode holds the last mode confirmed by a successful task or set by a start, so asking
    // for it again submits nothing. A stop in Rule mode therefore queues no mode change.
    if (mode == m_proxyMode) {
        return;
    }
    detach(doSetProxyMode(mode), QStringLiteral("setProxyMode"));
}

QCoro::Task<> DashboardController::doSetProxyMode(QString mode)
{
    QPointer self(this);
    const std::optional<QString> failure = co_await failureOf(switchProxyMode(mode));
    if (self && failure) {
        addLog(QStringLiteral("代理模式切换异常: %1").arg(*failure));
        notifyError(QCoreApplication::translate("DashboardController", "模式切换失败"),
            QCoreApplication::translate("DashboardController", "切换异常: %1").arg(*failure));
    }
}

QCoro::Task<> DashboardController::switchProxyMode(QString mode)
{
    QPointer self(this);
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
        notify(QCoreApplication::translate("DashboardController", "模式切换"), shown(result.message));
    } else {
        addLog(QStringLiteral("切换模式失败: %1").arg(result.message));
        notifyError(QCoreApplication::translate("DashboardController", "模式切换失败"), shown(result.message));
    }
}

void DashboardController::refreshProxy()
{
    addLog(QStringLiteral("刷新代理状态"));
    notify(QCoreApplication::translate("DashboardController", "刷新"),
        QCoreApplication::translate("DashboardController", "代理状态已刷新"));
}

void DashboardController::resetTrafficStats() { detach(doResetTrafficStats(), QStringLiteral("resetTrafficStats")); }

QCoro::Task<> DashboardController::doResetTrafficStats()
{
    QPointer self(this);
    const std::optional<QString> failure = co_await failureOf(submitTrafficReset());
    if (self && failure) {
        addLog(QStringLiteral("流量重置异常: %1").arg(*failure));
        notifyError(QCoreApplication::translate("DashboardController", "错误"),
            QCoreApplication::translate("DashboardController", "重置失败: %1").arg(*failure));
    }
}

QCoro::Task<> DashboardController::submitTrafficReset()
{
    QPointer self(this);
    addLog(QStringLiteral("开始重置流量统计..."));
    auto task = std::make_shared<TrafficResetTask>(
        taskId(QStringLiteral("traffic_reset_")), [](bool, const QString &) {}, m_services.taskServices);
    const TaskResult result = co_await m_services.taskManager.addTask(task);
    if (!self) {
        co_return;
    }
    if (result.isSuccess) {
        addLog(QStringLiteral("流量统计已重置"));
        notify(QCoreApplication::translate("DashboardController", "成功"), shown(result.message));
        detach(updateTrafficInfo(), QStringLiteral("traffic update"));
    } else {
        addLog(QStringLiteral("重置流量统计失败: %1").arg(result.message));
        notifyError(QCoreApplication::translate("DashboardController", "错误"), shown(result.message));
    }
}
