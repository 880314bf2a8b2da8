// The dashboard's watch on the core: the status and traffic monitors, the automatic restart of
// a core that died and the manual restart offered when a start finds the core unusable.
#include "dashboard_controller.h"

#include "app/base/clock.h"
#include "app/core/clash_manager.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/core/service_tasks/tasks/auto_restart_task.h"
#include "app/widgets/app_dialogs.h"
#include "dashboard_backend.h"
#include "dashboard_support.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

using namespace dashboard;

// ---- monitors ------------------------------------------------------------------------------

void DashboardController::startServiceStatusMonitor()
{
    // Stopping first retires a loop that may still be running, so that no two status loops tick
    // side by side.
    stopServiceStatusMonitor();
    addLog(QStringLiteral("启动服务状态监控"));
    // A new or restarted core starts with a clean record.
    m_unansweredProbes = 0;
    // Shown as available ahead of the first check, which corrects the flag if the core turns out
    // unusable.
    setFlag(m_isServiceAvailable, true, &DashboardController::isServiceAvailableChanged);
    // The loop sleeps before its first tick, so this extra update fills the display without a 3 s
    // wait.
    detach(updateServiceStatusInfo(), QStringLiteral("status update"));
    m_statusTimerRunning = true;
    // The pointers to members let one loop serve both monitors. The increment gives this loop a
    // number of its own, which any later stop or start makes stale.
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
    // The controller can be destroyed during a wait. The QPointer then reads null, and it must be
    // tested after each co_await before any member is touched.
    QPointer self(this);
    Clock &clock = m_services.clock;
    for (;;) {
        co_await clock.sleep(monitor.period);
        // The null test has to come first, as the other two read members. Example: a loop started
        // with generation 5 sleeps while a restart moves the counter to 6 (stop) and 7 (start); on
        // waking it finds 7 instead of 5 and ends, leaving the ticks to the new loop.
        if (!self || self->m_closed || self->*monitor.generation != generation) {
            co_return;
        }
        // The monitor's own stop also resets what it shows, which merely leaving the loop would
        // not do.
        if (!m_isRunning) {
            (this->*monitor.stop)();
            co_return;
        }
        detach((this->*monitor.tick)(), monitor.tickName);
    }
}

// May be called when nothing runs: the generation, the flag and the log line change only if a
// monitor was active, while the texts are cleared in either case. The restart counter is left
// alone, so stopping the monitor does not grant new attempts.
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
    const std::optional<QString> failure = co_await failureOf(refreshServiceStatus());
    if (self && failure) {
        addLog(QStringLiteral("更新服务状态信息失败: %1").arg(*failure));
        setText(m_serviceStatusText, QCoreApplication::translate("DashboardController", "状态获取失败"),
            &DashboardController::serviceStatusTextChanged);
        setText(m_serviceStatusColor, kFailedColor, &DashboardController::serviceStatusColorChanged);
        setText(m_serviceStatusDetail, QString(), &DashboardController::serviceStatusDetailChanged);
        setFlag(m_isServiceAvailable, false, &DashboardController::isServiceAvailableChanged);
    }
}

QCoro::Task<> DashboardController::refreshServiceStatus()
{
    QPointer self(this);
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
               .arg(trueFalse(expected), trueFalse(available), trueFalse(m_isStopping), trueFalse(m_isAutoRestarting),
                   trueFalse(m_autoRestartEnabled)));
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
        text = QCoreApplication::translate("DashboardController", "正在自动重启服务...");
        color = kRestartingColor;
    } else if (initialised) {
        if (connected && available) {
            m_autoRestartAttempts = 0;
            text = QCoreApplication::translate("DashboardController", "运行中 - 端口: MIXED(%1)").arg(mixed);
            color = kRunningColor;
        } else {
            text = QCoreApplication::translate("DashboardController", "服务已停止");
            color = kStoppedColor;
        }
    } else {
        text = QCoreApplication::translate("DashboardController", "服务未初始化");
        color = kStoppedColor;
    }
    setText(m_serviceStatusText, text, &DashboardController::serviceStatusTextChanged);
    setText(m_serviceStatusColor, color, &DashboardController::serviceStatusColorChanged);
    const bool hasPorts = status.is_object() && status.contains("ports");
    setText(m_serviceStatusDetail,
        hasPorts && (connected || available) ? QStringLiteral(" MIXED:%1").arg(mixed) : QString(),
        &DashboardController::serviceStatusDetailChanged);
    setFlag(m_isServiceAvailable, connected || available, &DashboardController::isServiceAvailableChanged);
}

// Goes through three tests and stops at the first that fails: the channel is initialised, the
// process runs, the core answers. An exception or a destroyed controller counts as not usable.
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
        // Only unanswered requests in a row count. Two misses still return true, the third returns
        // false; two misses and then an answer go back to 0. A result that is neither answered nor
        // unanswered leaves the count as it is and passes as usable.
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
    // Reached only after an exception, since every other path has returned by now.
    if (self && failure) {
        addLog(QStringLiteral("实时服务状态检查出错: %1").arg(*failure));
    }
    co_return false;
}

// Brings the system proxy switch in line with the real setting; the TUN switch is left alone.
// Failures are logged and go no further, so they cannot spoil the status refresh that awaits this.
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
        // Without a mixed or an HTTP port there is no listening proxy to compare the switch with.
        if (intAt(ports, "mixed") <= 0 && intAt(ports, "http") <= 0) {
            co_return;
        }
        // Only a switch that shows off is corrected: the user may have turned it on meanwhile.
        if (!m_systemProxyEnabled && m_isRunning) {
            // A try of its own gives a failed read of the system setting its own log line. No wait
            // lies between the self test above and this block, so the controller is still there,
            // in the catch as well.
            try {
                const bool actual = boolAt(m_services.backend.getSystemProxy(), "enabled");
                // The switch is off in this branch, so a difference can only mean that the system
                // proxy is on: the correction turns the switch on and never off.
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
        // The exception can arrive after the wait, when the controller may be gone, so even
        // logging needs the test.
        if (self) {
            addLog(QStringLiteral("同步实际代理状态失败: %1").arg(errorText(error)));
        }
    }
}

void DashboardController::startTrafficMonitor()
{
    stopTrafficMonitor();
    // Callers must set the running state before they start this monitor, or it refuses. The stop
    // above has already put the speeds back to zero by then.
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
    m_speedHistory.clear();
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
            m_speedHistory.append(intAt(*speed, "up"), intAt(*speed, "down"));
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
    // An exit is unexpected only while the proxy should be running and nobody is stopping,
    // restarting or switching it.
    if (m_closed || !m_isRunning || !m_autoRestartEnabled || m_isStopping || m_isAutoRestarting || m_isTunSwitching) {
        return;
    }
    addLog(QStringLiteral("检测到libclash-helper进程意外退出，立即触发自动重启检查"));
    // The zero timer lets the code that reported the exit return before the restart begins. With
    // this as its context, the call is dropped if the controller is destroyed first.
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
        notify(QCoreApplication::translate("DashboardController", "服务异常"),
            QCoreApplication::translate(
                "DashboardController", "服务多次异常退出，已停止自动重启。请手动重新启动或检查系统状态。"),
            {}, {}, std::chrono::seconds(5));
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
    notify(QCoreApplication::translate("DashboardController", "自动重启"),
        QCoreApplication::translate("DashboardController", "检测到服务异常，正在自动重启... (尝试 %1/%2)")
            .arg(attempt)
            .arg(kMaxAutoRestarts));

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
        setText(m_statusMessage, QCoreApplication::translate("DashboardController", "运行中"),
            &DashboardController::statusMessageChanged);
        addLog(QStringLiteral("恢复流量和服务状态监控"));
        startTrafficMonitor();
        startServiceStatusMonitor();
        m_autoRestartAttempts = 0;
        notify(QCoreApplication::translate("DashboardController", "自动重启成功"),
            message.isEmpty() ? QCoreApplication::translate("DashboardController", "服务已自动重启并恢复配置")
                              : shown(message),
            kSuccessBackground, kWhite, std::chrono::seconds(4));
    } else {
        addLog(QStringLiteral("自动重启失败: %1").arg(message));
        notify(QCoreApplication::translate("DashboardController", "自动重启失败"),
            message.isEmpty() ? QCoreApplication::translate("DashboardController", "服务自动重启失败，请手动重新启动")
                              : shown(message),
            kWarningBackground, kWhite);
    }
}

// Goes further than a successful automatic restart, which clears only the counter: the cooldown is
// forgotten too, so a failure right afterwards may be restarted at once.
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
    QString cancelText = QCoreApplication::translate("DashboardController", "重试连接");
    QString message = QCoreApplication::translate("DashboardController",
        "内核进程运行中，但连接检测失败。\n\n可能原因：\n• 内核正在启动中\n• Socket连接超时\n• "
        "内核响应异常\n• 端口被占用\n\n建议手动重启内核以恢复正常连接。");
    QString title = QCoreApplication::translate("DashboardController", "内核连接异常");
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
    QString cancelText = QCoreApplication::translate("DashboardController", "取消");
    QString message = QCoreApplication::translate("DashboardController",
        "检测到代理内核未启动或进程意外退出。\n\n可能原因：\n• 进程被手动结束\n• "
        "系统资源不足\n• 防火墙阻止运行\n• 应用权限不足\n\n请选择手动重启内核以恢复服务。");
    QString title = QCoreApplication::translate("DashboardController", "内核未启动");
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
    notify(QCoreApplication::translate("DashboardController", "正在重启"),
        QCoreApplication::translate("DashboardController", "正在手动重启代理内核，请稍候..."), {}, {},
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
        notify(QCoreApplication::translate("DashboardController", "重启成功"),
            QCoreApplication::translate("DashboardController", "内核已重启，正在启动代理服务..."), kSuccessBackground,
            kWhite);
        later(kAfterManualRestart, [](DashboardController &controller) {
            controller.addLog(QStringLiteral("重新尝试启动代理服务..."));
            controller.startProxy();
        });
        co_return;
    }
    addLog(QStringLiteral("手动重启内核失败: %1").arg(message));
    showErrorDialog(QCoreApplication::translate("DashboardController",
                        "手动重启内核失败：\n%1\n\n建议：\n• 检查应用权限\n• 重新启动应用\n• 联系技术支持")
                        .arg(message),
        QCoreApplication::translate("DashboardController", "重启失败"));
}
