#include "clash_manager.h"

#include "app/base/single_instance.h"
#include "packages/hostassist/host_assist.h"

#include "app/adapter/node_adapter.h"
#include "app/base/clock.h"
#include "app/core/core_defaults_file.h"
#include "app/models/clash_config.h"
#include "app_config_manager.h"
#include "app_logger.h"
#include "clash_manager_detail.h"
#include "clash_service.h"
#include "config_generator.h"
#include "path_manager.h"

#include <chrono>
#include <limits>
#include <stdexcept>

using namespace clash_manager_detail;

namespace
{
using namespace std::chrono_literals;

// Lets the operating system release the TUN interface before the core takes it again.
constexpr auto kTunReleasePause = 500ms;
// The core log level of a full restart; program start-up uses 3.
constexpr int kRestartCoreLogLevel = 2;

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Treats no node, a node without a name and an empty name as the same case, so callers need a
// single check before they build a mapping.
std::optional<QString> nameOf(const std::optional<NodeModel> &node)
{
    if (node && node->name && !node->name->isEmpty()) {
        return node->name;
    }
    return std::nullopt;
}

// The comparison is exact and case-sensitive: "Global" is rejected.
bool isValidMode(const QString &mode)
{
    return mode == QLatin1String("rule") || mode == QLatin1String("global") || mode == QLatin1String("direct");
}
} // namespace

// Keeps two wordings apart: m_errorMessage receives the bare message for the caller, while the log
// may get a longer line. Without a log line the message serves for both.
void ClashManager::recordError(const QString &message, const QString &logLine)
{
    m_errorMessage = message;
    m_logger.error(logLine.isEmpty() ? message : logLine);
}

// Returns false so that a failing operation can record its error and leave in one co_return
// statement.
bool ClashManager::failWith(const QString &message, const QString &logLine)
{
    recordError(message, logLine);
    return false;
}

QString serviceStatusName(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::stopped:
        return QStringLiteral("stopped");
    case ServiceStatus::starting:
        return QStringLiteral("starting");
    case ServiceStatus::running:
        return QStringLiteral("running");
    case ServiceStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new status is not handled.
    return QStringLiteral("error");
}

ClashManager::ClashManager(ClashService &service, AppConfigManager &configManager, ConfigGenerator &generator,
    NodeAdapter &adapter, PathManager &paths, AppLogger &logger, Clock &clock, CoreDefaults defaults,
    HostAssist *hostAssist, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_config(configManager)
    , m_generator(generator)
    , m_adapter(adapter)
    , m_paths(paths)
    , m_logger(logger)
    , m_clock(clock)
    , m_defaults(std::move(defaults))
    , m_hostAssist(hostAssist)
{
}

QCoro::Task<bool> ClashManager::runAsAdministrator()
{
    if (m_hostAssist == nullptr) {
        co_return false;
    }
    const bool started = co_await m_hostAssist->runAsAdministratorLogged();
    co_return started;
}

QCoro::Task<bool> ClashManager::isRunningAsAdmin()
{
    if (m_hostAssist == nullptr) {
        co_return false;
    }
    const bool elevated = co_await m_hostAssist->isRunningAsAdminLogged();
    co_return elevated;
}

ClashManager &ClashManager::getInstance() { return SingleInstance<ClashManager>::get(); }

Json ClashManager::emptyMapping() { return Json { { "", "" } }; }

// Resets the stored settings to rule mode with TUN off, without contacting the core. It edits a
// copy and writes it back once, only if something differed: a stored "global" with TUN on leads to
// one silent update. An exception becomes false.
QCoro::Task<bool> ClashManager::initializeWithDefaultSettings()
{
    try {
        m_logger.info(QStringLiteral("初始化服务并恢复默认设置"));
        AppConfigModel config = m_config.config();
        bool changed = false;
        // Only a JSON boolean true counts as enabled. A missing key, a number or a string leaves
        // the section as it is.
        if (config.tun && config.tun->is_object() && config.tun->value("enable", Json()) == Json(true)) {
            m_logger.info(QStringLiteral("本地配置中TUN已启用，将在初始化时禁用"));
            // The whole section is replaced by the default one, so other stored TUN values are
            // dropped along with the enable flag.
            Json tun = AppConfigModel::defaultTun();
            tun["enable"] = false;
            config.tun = tun;
            changed = true;
        }
        // A configuration without a mode is left without one; only a different stored mode is
        // overwritten.
        if (config.mode && *config.mode != QLatin1String("rule")) {
            m_logger.info(QStringLiteral("本地配置中模式为%1，将在初始化时切换到规则模式").arg(*config.mode));
            config.mode = QStringLiteral("rule");
            changed = true;
        }
        if (changed) {
            m_logger.info(QStringLiteral("更新本地配置为默认设置（仅配置更新，不触发UI）"));
            config.updatedAt = m_clock.now();
            m_config.updateConfigSilently(config);
            // At this point the stored mode is "rule" or unset and TUN is not enabled, so the
            // remembered state is brought into line with it.
            m_currentMode = QStringLiteral("rule");
            m_isTunMode = false;
            m_logger.info(QStringLiteral("已静默将配置恢复为默认设置（规则模式，关闭TUN）"));
        } else {
            m_logger.info(QStringLiteral("当前已是默认设置，无需更新"));
        }
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("初始化并恢复默认设置失败: %1").arg(errorText(error)));
        co_return false;
    }
}

// Can be called repeatedly, since an initialized service returns at once. A false result and an
// exception both end up in one failure text, which is logged once and thrown.
QCoro::Task<> ClashManager::initialize()
{
    if (m_service.isInitialized()) {
        m_logger.info(QStringLiteral("ClashService 已初始化，跳过"));
        co_return;
    }
    // Filled inside the try block but thrown after it. Throwing inside would land in the catch
    // below and put the prefix in front of the message twice.
    QString failure;
    try {
        m_logger.info(QStringLiteral("初始化 ClashService..."));
        const bool ready = co_await m_service.initialize();
        if (ready) {
            m_logger.info(QStringLiteral("ClashService 初始化成功"));
            co_return;
        }
        failure = QStringLiteral("初始化 ClashService 失败: %1").arg(QStringLiteral("ClashService 初始化失败"));
    } catch (const std::exception &error) {
        failure = QStringLiteral("初始化 ClashService 失败: %1").arg(errorText(error));
    }
    m_logger.error(failure);
    // The one operation here whose failure reaches the caller as an exception: start-up
    // reports it in its own words.
    throw std::runtime_error(failure.toStdString());
}

// Starts the listener of an initialized service. It clears the previous error first, so after a
// failure m_errorMessage describes this attempt.
QCoro::Task<bool> ClashManager::startClash()
{
    m_errorMessage.clear();
    // The caller reads the bare message, while the log line carries a prefix that names the
    // operation.
    const auto failed = [this](const QString &message) {
        return failWith(message, QStringLiteral("启动 Clash 失败: %1").arg(message));
    };
    try {
        if (!m_service.isInitialized()) {
            m_logger.error(QStringLiteral("Clash 服务未初始化"));
            co_return failed(QStringLiteral("Clash 服务未初始化"));
        }
        // The flag takes the core's own answer first and turns true once the listener is up. If
        // the listener fails, it keeps what the core reported.
        m_isRunning = co_await m_service.isCoreRunning();
        m_logger.info(QStringLiteral("Clash Core 运行状态: %1").arg(boolText(m_isRunning)));
        m_logger.info(QStringLiteral("启动Clash监听器..."));
        const bool listening = co_await m_service.startListener();
        if (!listening) {
            co_return failed(QStringLiteral("启动Clash监听失败"));
        }
        m_logger.info(QStringLiteral("Clash 监听器启动成功"));
        m_isRunning = true;
        co_return true;
    } catch (const std::exception &error) {
        co_return failed(errorText(error));
    }
}

// Asks for the listener to stop and does not call shutdown, unlike the full restart.
QCoro::Task<bool> ClashManager::stopClash()
{
    try {
        if (!m_service.isInitialized()) {
            co_return failWith(QStringLiteral("Clash 服务未初始化"));
        }
        const bool stopped = co_await m_service.stopListener();
        if (!stopped) {
            co_return failWith(QStringLiteral("停止 Clash 监听失败"));
        }
        // Cleared only after a confirmed stop. If stopping fails, the manager still counts as
        // running and switchProxy stays available.
        m_isRunning = false;
        co_return true;
    } catch (const std::exception &error) {
        co_return failWith(errorText(error));
    }
}

QCoro::Task<bool> ClashManager::updateConfig(bool tunMode, bool patch, std::optional<Json> selectedMap)
{
    try {
        m_logger.info(
            QStringLiteral("更新 Clash 配置，补丁模式: %1, TUN模式: %2").arg(boolText(patch), boolText(tunMode)));
        AppConfigModel config = m_config.config();
        m_logger.info(QStringLiteral("当前 appConfig 中的 TUN 配置: %1")
                          .arg(config.tun ? json::dump(*config.tun) : QStringLiteral("null")));

        const std::optional<NodeModel> selected = m_config.getSelectedNode();
        if (!selected) {
            m_logger.warning(QStringLiteral("未找到选中的节点，可能导致配置异常"));
        } else {
            m_logger.info(QStringLiteral("使用选中的节点: %1 (ID: %2)")
                              .arg(selected->name.value_or(QStringLiteral("null")),
                                  selected->id ? selected->idText() : QStringLiteral("null")));
        }
        // A copy: the socket's replies may change the manager's list while this update waits.
        const std::vector<NodeModel> nodes = m_config.nodeList();
        m_logger.info(QStringLiteral("节点列表包含 %1 个节点").arg(nodes.size()));
        if (nodes.empty()) {
            m_logger.error(QStringLiteral("节点列表为空，无法生成配置"));
            co_return false;
        }

        const bool hadTun = config.tun.has_value();
        config.tun = tunSectionFor(config.tun, tunMode);
        if (tunMode) {
            const Json &stack = (*config.tun)["stack"];
            m_logger.info(QStringLiteral("TUN 模式已启用，使用 appConfig 配置，操作系统: windows，栈: %1")
                              .arg(stack.is_string() ? json::qstr(stack.get<std::string>()) : json::dump(stack)));
        } else if (!hadTun) {
            m_logger.info(QStringLiteral("TUN 模式已禁用，使用默认 TUN 配置，操作系统: windows，栈: gvisor"));
        } else {
            m_logger.info(QStringLiteral("TUN 模式已禁用，使用配置中的 TUN 设置"));
        }

        const std::optional<QString> selectedId
            = selected && selected->id ? std::optional(selected->idText()) : std::nullopt;
        Json document = m_adapter.convertToClashConfig(nodes, config, selectedId, m_defaults).toJson();
        const QString path = m_generator.generateConfig(document, kProfileId + QStringLiteral(".yaml"));
        m_logger.info(QStringLiteral("配置文件已生成: %1").arg(path));

        Json selection;
        if (selectedMap && selectedMap->is_object() && !selectedMap->empty()) {
            selection = std::move(*selectedMap);
        } else if (const auto name = nameOf(selected)) {
            selection = Json { { json::str(kRuleGroup), json::str(*name) } };
        } else {
            selection = emptyMapping();
        }

        (void)co_await m_service.forceGc();

        Json request { { "profile-id", json::str(kProfileId) }, { "config", std::move(document) },
            { "params",
                { { "is-patch", patch }, { "selected-map", std::move(selection) },
                    { "test-url", json::str(m_defaults.latencyTestUrl) }, { "override-dns", false } } } };

        if (!m_service.isInitialized()) {
            m_logger.error(QStringLiteral("Clash 服务未初始化"));
            co_return false;
        }
        (void)co_await m_service.getProfile(kProfileId);
        const QString result = co_await m_service.updateConfig(json::dump(request));
        if (!result.isEmpty()) {
            m_logger.error(QStringLiteral("更新配置失败: %1").arg(result));
            co_return false;
        }
        m_logger.info(QStringLiteral("配置更新成功"));
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("更新配置失败: %1").arg(errorText(error)));
        co_return false;
    }
}

// Saves the new mode, closes the connections, sends the configuration and then updates the
// remembered mode. True means that no step threw: a refused update is logged by updateConfig but
// does not change the result. The mode is taken by value because the coroutine may outlive the
// caller's string.
QCoro::Task<bool> ClashManager::switchMode(QString mode, bool tunMode)
{
    if (!isValidMode(mode)) {
        co_return failWith(QStringLiteral("无效的模式: %1").arg(mode));
    }
    try {
        m_errorMessage.clear();
        if (!m_service.isInitialized()) {
            co_return failWith(QStringLiteral("Clash 服务未初始化"));
        }
        const std::optional<NodeModel> selected = m_config.getSelectedNode();
        const std::optional<QString> name = nameOf(selected);
        m_logger.info(
            QStringLiteral("从 AppConfigManager 获取选中节点: %1").arg(name.value_or(QStringLiteral("未选中节点"))));
        m_logger.info(QStringLiteral("没有缓存配置，只更新模式为: %1").arg(mode));

        // The mode is passed explicitly because m_currentMode still holds the old one. Going from
        // rule to global with "HK 01", the default would give Proxy -> HK 01 instead of GLOBAL ->
        // HK 01.
        const Json selection = name ? getProxyGroupMapping(*name, mode) : emptyMapping();

        AppConfigModel config = m_config.config();
        config.mode = mode;
        config.updatedAt = m_clock.now();
        // Must come before updateConfig below, which reads the stored settings again and would
        // otherwise generate a document with the old mode.
        m_config.updateConfig(config);

        (void)co_await m_service.closeConnections();
        (void)co_await updateConfig(tunMode, true, selection);

        // Has to precede reapplySelectedNode, which picks the proxy group from m_currentMode.
        m_currentMode = mode;
        m_logger.info(QStringLiteral("切换到模式: %1").arg(mode));

        // Only global mode selects the node again with a separate call; rule and direct just log.
        // A failure of that call is logged and does not undo the mode change.
        if (mode == QLatin1String("global") && name) {
            try {
                (void)co_await reapplySelectedNode();
            } catch (const std::exception &error) {
                m_logger.error(QStringLiteral("模式切换后重新应用节点失败: %1").arg(errorText(error)));
            }
        } else {
            m_logger.info(QStringLiteral("刷新代理组数据完成"));
        }
        co_return true;
    } catch (const std::exception &error) {
        co_return failWith(errorText(error));
    }
}

// Gives the group that must point to the node in a mode: Proxy for rule, GLOBAL for global. A
// missing mode means the remembered one and a missing name the selected node. Direct mode, no
// selection or an exception gives the empty mapping, so callers need no error handling of their
// own.
Json ClashManager::getProxyGroupMapping(std::optional<QString> nodeName, std::optional<QString> mode)
{
    try {
        const QString effectiveMode = mode.value_or(m_currentMode);
        QString name;
        // A name passed in is used as it stands; only the lookup through nameOf filters out an
        // empty one.
        if (nodeName) {
            name = *nodeName;
        } else {
            const auto selectedName = nameOf(m_config.getSelectedNode());
            if (!selectedName) {
                m_logger.warning(QStringLiteral("未找到选中节点，返回空映射"));
                return emptyMapping();
            }
            name = *selectedName;
            m_logger.info(QStringLiteral("使用当前选中节点: %1").arg(name));
        }
        if (effectiveMode == QLatin1String("rule")) {
            m_logger.info(QStringLiteral("规则模式，映射: Proxy -> %1").arg(name));
            return Json { { json::str(kRuleGroup), json::str(name) } };
        }
        if (effectiveMode == QLatin1String("global")) {
            m_logger.info(QStringLiteral("全局模式，映射: GLOBAL -> %1").arg(name));
            return Json { { json::str(kGlobalGroup), json::str(name) } };
        }
        m_logger.warning(QStringLiteral("模式 %1 不支持代理组映射，返回空映射").arg(effectiveMode));
        return emptyMapping();
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("获取代理组映射失败: %1").arg(errorText(error)));
        return emptyMapping();
    }
}

// Points the current mode's group at the selected node again, which a newly sent configuration may
// require. Having no node or no group is not an error: both return true without a call to the
// core.
QCoro::Task<bool> ClashManager::reapplySelectedNode()
{
    try {
        const auto name = nameOf(m_config.getSelectedNode());
        if (!name) {
            m_logger.warning(QStringLiteral("未找到选中的节点，跳过代理切换"));
            co_return true;
        }
        m_logger.info(QStringLiteral("重新应用选中节点：%1").arg(*name));
        const Json mapping = getProxyGroupMapping(*name);
        // The mapping is used only for its first key, the group name. With no entry or an empty
        // key the group is empty and the switch is skipped.
        const QString group = mapping.empty() ? QString() : json::qstr(mapping.begin().key());
        if (group.isEmpty()) {
            m_logger.warning(QStringLiteral("当前模式不支持代理组映射或无节点，跳过切换"));
            co_return true;
        }
        const bool switched = co_await switchProxy(group, *name);
        if (switched) {
            m_logger.info(QStringLiteral("成功将节点 %1 应用到 %2 组").arg(*name, group));
            co_return true;
        }
        // m_errorMessage is fresh here, because switchProxy clears it on entry and sets it on each
        // of its failure paths.
        m_logger.error(QStringLiteral("将节点应用到 %1 组失败: %2").arg(group, m_errorMessage));
        co_return false;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("重新应用选中节点失败: %1").arg(errorText(error)));
        co_return false;
    }
}

// Changes the node of a group in the core and then records it as the selected one. Both names are
// taken by value because they are used again after the coroutine resumes.
QCoro::Task<bool> ClashManager::switchProxy(QString groupName, QString proxyName)
{
    m_errorMessage.clear();
    const auto failed
        = [this](const QString &message) { return failWith(message, QStringLiteral("切换代理失败: %1").arg(message)); };
    try {
        if (!m_service.isInitialized()) {
            co_return failed(QStringLiteral("Clash 服务未初始化"));
        }
        // Depends on the remembered flag and does not ask the core, so startClash or a completed
        // restart has to come first.
        if (!m_isRunning) {
            co_return failed(QStringLiteral("Clash 未运行，无法切换代理"));
        }
        m_logger.info(QStringLiteral("切换代理: %1 -> %2").arg(groupName, proxyName));
        const QString result = co_await m_service.changeProxy(groupName, proxyName);
        if (!result.isEmpty()) {
            co_return failed(QStringLiteral("切换代理失败: %1").arg(result));
        }
        // Read after the core has accepted the change, so a refused switch leaves the stored
        // selection alone. The loop runs over a copy, which setSelectedNode cannot disturb.
        const std::vector<NodeModel> nodes = m_config.nodeList();
        for (const auto &node : nodes) {
            // A node without a name does not match. With duplicate names the first one is saved,
            // and a name found on no node leaves the selection unchanged while the switch still
            // succeeds.
            if (node.name == proxyName) {
                m_logger.info(QStringLiteral("找到匹配的节点（ID: %1，名称: %2），保存为选中节点")
                                  .arg(node.id ? node.idText() : QStringLiteral("null"), proxyName));
                m_config.setSelectedNode(node);
                break;
            }
        }
        m_logger.info(QStringLiteral("代理切换成功: %1 -> %2").arg(groupName, proxyName));
        co_return true;
    } catch (const std::exception &error) {
        co_return failed(errorText(error));
    }
}

// Applies a TUN setting in one of two ways: a healthy core only gets a new configuration,
// otherwise the core is started again. Both ways then meet in updateConfig, startClash and
// reapplySelectedNode. The new setting is saved early, so it stays stored even if a later step
// fails.
QCoro::Task<bool> ClashManager::restartClash(bool tunMode)
{
    m_errorMessage.clear();
    try {
        m_logger.info(QStringLiteral("重启Clash服务，TUN模式: %1，操作系统: windows").arg(boolText(tunMode)));
        clearStatusCache();
        m_logger.info(QStringLiteral("已清除状态缓存，强制重新检查进程状态"));

        // The result is not examined here: updateConfig and startClash check isInitialized again
        // and end the restart with false if it did not work.
        if (!m_service.isInitialized()) {
            (void)co_await m_service.initialize();
        }

        AppConfigModel config = m_config.config();
        // Other values of a stored section are kept and only the two keys below are overwritten;
        // the defaults serve when there is no section.
        Json tun = config.tun ? *config.tun : AppConfigModel::defaultTun();
        tun["enable"] = tunMode;
        tun["stack"] = "gvisor";
        config.tun = tun;
        config.updatedAt = m_clock.now();
        // Stored before updateConfig runs, because that method builds the document from the stored
        // settings and not from this copy.
        m_config.updateConfig(config);

        // Starts as true, and only a running core that is also available clears it. Running but
        // unavailable means a full restart, as does an exception during the checks.
        bool fullRestart = true;
        try {
            m_logger.info(QStringLiteral("开始检查进程状态..."));
            const bool coreRunning = co_await m_service.isCoreRunning();
            m_logger.info(QStringLiteral("isCoreRunning结果: %1").arg(boolText(coreRunning)));
            const bool available = co_await isServiceAvailable();
            m_logger.info(QStringLiteral("isServiceAvailable结果: %1").arg(boolText(available)));
            if (coreRunning && available) {
                m_logger.info(QStringLiteral("进程正常运行，只需更新配置"));
                fullRestart = false;
            } else {
                m_logger.info(QStringLiteral("检测到进程未运行或服务不可用，需要重启进程"));
            }
        } catch (const std::exception &error) {
            m_logger.warning(QStringLiteral("检查进程状态失败: %1，默认执行重启").arg(errorText(error)));
            fullRestart = true;
        }

        if (fullRestart) {
            m_logger.info(QStringLiteral("执行完整重启流程"));
            // The old service is taken down only when this manager counts it as running, the
            // listener before the core.
            if (m_isRunning) {
                m_logger.info(QStringLiteral("停止现有的Clash服务..."));
                (void)co_await m_service.stopListener();
                co_await m_service.shutdown();
            }
            m_logger.info(QStringLiteral("重新启动Clash服务..."));
            const bool started = co_await m_service.startup(m_paths.mihomoPath(), kRestartCoreLogLevel);
            if (!started) {
                co_return failWith(QStringLiteral("重新启动Clash服务失败"));
            }
        } else {
            // Needed only when TUN is being switched on. With TUN off the listener stays up while
            // the new configuration is sent.
            if (tunMode) {
                m_logger.info(QStringLiteral("TUN模式启用，先停止监听器以释放TUN接口"));
                (void)co_await m_service.stopListener();
                co_await m_clock.sleep(kTunReleasePause);
            }
            m_logger.info(QStringLiteral("进程正常运行，更新配置"));
        }

        // Sent as a full configuration, not a patch, and without a map, so the selected node is
        // placed under the rule group. The call to reapplySelectedNode below then covers the group
        // of the current mode.
        const bool updated = co_await updateConfig(tunMode, false);
        if (!updated) {
            co_return failWith(QStringLiteral("更新配置失败: %1").arg(m_errorMessage));
        }
        m_logger.info(
            fullRestart ? QStringLiteral("确保Clash监听器正在运行...") : QStringLiteral("确保Clash监听器正常工作..."));
        // Runs on both paths: it brings up the listener after a fresh start and restores the one
        // that was stopped to release the TUN interface.
        const bool listening = co_await startClash();
        if (!listening) {
            co_return failWith(QStringLiteral("启动Clash监听器失败"));
        }

        m_isRunning = true;
        // Changed only once the listener is up, so after a failed restart the flag still shows the
        // previous TUN state.
        m_isTunMode = tunMode;
        // Comes after startClash because switchProxy refuses to work while m_isRunning is false. A
        // node that cannot be applied is logged, and the restart still counts as successful.
        try {
            (void)co_await reapplySelectedNode();
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("重启后切换代理失败: %1").arg(errorText(error)));
        }
        m_logger.info(QStringLiteral("Clash服务已成功更新"));
        co_return true;
    } catch (const std::exception &error) {
        co_return failWith(QStringLiteral("重启Clash服务时出错: %1").arg(errorText(error)));
    }
}

// Changes only the remembered flag and logs a real change. The core and the stored settings are
// not touched; restartClash is the call that applies TUN. Setting the same value again is silent.
void ClashManager::setTunMode(bool enabled)
{
    const bool previous = m_isTunMode;
    m_isTunMode = enabled;
    if (previous != enabled) {
        const auto word = [](bool on) { return on ? QStringLiteral("启用") : QStringLiteral("禁用"); };
        m_logger.info(QStringLiteral("TUN模式状态变更: %1 -> %2").arg(word(previous), word(enabled)));
        m_logger.info(QStringLiteral("TUN模式状态设置成功"));
    }
}
