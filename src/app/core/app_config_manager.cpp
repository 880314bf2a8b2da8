/*
 * Keeps the app's configuration, login, system settings, node list and selected node in memory,
 * and tells listeners of changes through signals. initialize() reads the configuration file, fills
 * gaps from the defaults and writes the result back when fields were missing; later updates go
 * through setCurrent() for memory and writeConfig() for disk. A file that can be neither read nor
 * moved aside sets m_keepUnreadableFile, which holds back start-up and silent writes until
 * saveConfig() runs. The node selection is stored in the preferences instead, by id and name, and
 * is matched against the node list when that arrives.
 */
#include "app_config_manager.h"

#include "app/base/clock.h"
#include "app/base/file_utils.h"
#include "app/base/single_instance.h"
#include "app/utils/shared_preferences_util.h"
#include "app_logger.h"
#include "path_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
const QString kSelectedNodeKey = QStringLiteral("selected_node");
const QString kSelectedNodeNameKey = QStringLiteral("selected_node_name");

QString describe(const std::optional<Json> &value) { return value ? json::dump(*value) : QStringLiteral("null"); }

// A copy of `base` with every entry of `overlay` written over it in overlay's order.
Json overlayMap(const Json &base, const Json &overlay)
{
    // The merge is one level deep: {a:1, b:{x:1}} overlaid with {b:{y:2}} gives {a:1, b:{y:2}}, so
    // a nested object is replaced whole.
    Json merged = base;
    for (const auto &[key, value] : overlay.items()) {
        merged[key] = value;
    }
    return merged;
}

// Tests presence, not the value: a loaded `false` wins over a default of `true`, and a loaded
// empty value wins as well.
template <typename T> std::optional<T> either(const std::optional<T> &loaded, const std::optional<T> &fallback)
{
    return loaded ? loaded : fallback;
}
} // namespace

// The configuration starts as the defaults, so readers find usable values even before initialize()
// has run. The node list model is a child of this object and goes with it.
AppConfigManager::AppConfigManager(
    PathManager &paths, AppLogger &logger, SharedPreferencesUtil &preferences, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_logger(logger)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_config(AppConfigModel::defaults(clock.now()))
    , m_nodeListModel(new NodeListModel(this))
{
}

// Needs an instance placed by SingleInstance's Placed object; it builds none itself.
AppConfigManager &AppConfigManager::getInstance() { return SingleInstance<AppConfigManager>::get(); }

// Returns true when the manager is usable, also when it had to fall back to the defaults; a later
// call after success does nothing. False means that an exception got past the handling of the
// file.
bool AppConfigManager::initialize()
{
    if (m_initialized) {
        return true;
    }
    try {
        m_logger.info(QStringLiteral("初始化AppConfig管理器"));
        m_logger.info(QStringLiteral("测试默认配置TUN: %1").arg(json::dump(AppConfigModel::defaultTun())));

        const QString path = m_paths.getConfigFilePath();
        const auto text = FileUtils::readFile(path, m_logger);
        // A failed read alone does not tell a missing file from a locked or forbidden one. Only a
        // missing or empty file may be replaced straight away.
        if (!text && QFileInfo::exists(path)) {
            // There, but it cannot be opened: the user's file all the same.
            setCurrent(AppConfigModel::defaults(m_clock.now()), true);
            if (moveUnreadableAside(QStringLiteral("无法打开"))) {
                saveConfig();
            } else {
                m_keepUnreadableFile = true;
            }
        } else if (!text || text->isEmpty()) {
            m_logger.info(QStringLiteral("配置文件不存在，使用默认配置"));
            setCurrent(AppConfigModel::defaults(m_clock.now()), true);
            saveConfig();
        } else {
            // A try of its own, so that malformed content leads to the defaults below and start-up
            // goes on, instead of ending in the outer handler.
            try {
                const AppConfigModel loaded = AppConfigModel::fromJson(json::parse(*text));
                const AppConfigModel merged = mergeConfigs(AppConfigModel::defaults(m_clock.now()), loaded);
                setCurrent(merged, true);
                m_logger.info(QStringLiteral("配置文件加载并合并成功"));
                // Compares with what was read, not with the defaults: a file without `tun` gains
                // the default one and is rewritten, while a complete file is left alone.
                if (isConfigDifferent(loaded, merged)) {
                    m_logger.info(QStringLiteral("检测到配置文件缺少新字段，正在更新配置文件"));
                    saveConfig();
                }
            } catch (const std::exception &error) {
                m_logger.error(QStringLiteral("解析配置文件失败，使用默认配置"), QString::fromUtf8(error.what()));
                setCurrent(AppConfigModel::defaults(m_clock.now()), true);
                // Moved aside first, so that the defaults never overwrite it; when it cannot be
                // moved it stays on disk untouched until the user saves new settings.
                if (moveUnreadableAside(QStringLiteral("无法解析"))) {
                    saveConfig();
                } else {
                    m_keepUnreadableFile = true;
                }
            }
        }
        m_initialized = true;
        validateConfig();
        // validateConfig() only logs; the change is made here, after the log has recorded the
        // state that was found.
        repairConfig();
        // With no node list yet this can only bring back the stored name; setNodeList() calls it
        // again to find the node itself.
        resolveStoredSelection();
        return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("初始化配置管理器失败"), QString::fromUtf8(error.what()));
        return false;
    }
}

// `d` holds the defaults and `l` the loaded values. Each field falls back on its own, so a file
// naming just a port keeps that port and gets the rest from the defaults. A field left out here
// would be lost on the next save, so a new model field needs a line of its own.
AppConfigModel AppConfigManager::mergeConfigs(const AppConfigModel &d, const AppConfigModel &l)
{
    m_logger.info(QStringLiteral("默认配置 TUN: %1").arg(describe(d.tun)));
    m_logger.info(QStringLiteral("加载配置 TUN: %1").arg(describe(l.tun)));
    AppConfigModel merged;
    merged.port = either(l.port, d.port);
    merged.socksPort = either(l.socksPort, d.socksPort);
    merged.mixedPort = either(l.mixedPort, d.mixedPort);
    merged.redirPort = either(l.redirPort, d.redirPort);
    merged.tproxyPort = either(l.tproxyPort, d.tproxyPort);
    merged.allowLan = either(l.allowLan, d.allowLan);
    merged.bindAddress = either(l.bindAddress, d.bindAddress);
    merged.mode = either(l.mode, d.mode);
    merged.logLevel = either(l.logLevel, d.logLevel);
    merged.ipv6 = either(l.ipv6, d.ipv6);
    merged.externalController = either(l.externalController, d.externalController);
    merged.secret = either(l.secret, d.secret);
    // Merged key by key when both sides have it, so single missing DNS keys are filled in; lists
    // such as `rules` are taken whole from one side.
    merged.dns = !l.dns ? d.dns : !d.dns ? l.dns : std::optional<Json>(overlayMap(*d.dns, *l.dns));
    merged.tun = mergeTunConfig(d.tun, l.tun);
    merged.rules = either(l.rules, d.rules);
    merged.hosts = either(l.hosts, d.hosts);
    merged.createdAt = either(l.createdAt, d.createdAt);
    // Set on every merge, which is why isConfigDifferent() leaves this field out.
    merged.updatedAt = m_clock.now();
    merged.selectedProxies = either(l.selectedProxies, d.selectedProxies);
    merged.logFilters = either(l.logFilters, d.logFilters);
    merged.minLogLevel = either(l.minLogLevel, d.minLogLevel);
    m_logger.info(QStringLiteral("合并后配置 TUN: %1").arg(describe(merged.tun)));
    return merged;
}

std::optional<Json> AppConfigManager::mergeTunConfig(
    const std::optional<Json> &defaults, const std::optional<Json> &loaded)
{
    m_logger.info(QStringLiteral("_mergeTunConfig - defaultTun: %1").arg(describe(defaults)));
    m_logger.info(QStringLiteral("_mergeTunConfig - loadedTun: %1").arg(describe(loaded)));
    if (!loaded) {
        m_logger.info(QStringLiteral("loadedTun为null，使用默认TUN配置"));
        return defaults;
    }
    if (!defaults) {
        m_logger.info(QStringLiteral("defaultTun为null，使用加载的TUN配置"));
        return loaded;
    }
    // Loaded keys win and absent ones come from the defaults, so a TUN option added to the
    // defaults reaches users with an older file.
    Json merged = overlayMap(*defaults, *loaded);
    m_logger.info(QStringLiteral("_mergeTunConfig - 合并结果: %1").arg(json::dump(merged)));
    return merged;
}

bool AppConfigManager::isConfigDifferent(const AppConfigModel &loaded, const AppConfigModel &merged)
{
    try {
        Json a = loaded.toJson();
        Json b = merged.toJson();
        // The merge has just renewed this time stamp; compared, it would make every start rewrite
        // the file.
        a.erase("updated_at");
        b.erase("updated_at");
        return a.dump() != b.dump();
    } catch (...) {
        // If the two cannot be compared they count as different, which leads to a save.
        return true;
    }
}

// Reports on the TUN section and changes nothing; repairConfig() applies the same size test and
// acts on it.
void AppConfigManager::validateConfig()
{
    m_logger.info(QStringLiteral("验证配置完整性..."));
    if (!m_config.tun) {
        m_logger.error(QStringLiteral("TUN配置不存在"));
        return;
    }
    const Json &tun = *m_config.tun;
    // A missing key gives JSON null, which is not an array and so raises no error here.
    const Json exclude = tun.value("inet4-route-exclude-address", Json());
    m_logger.info(QStringLiteral("当前TUN配置中的inet4-route-exclude-address: %1").arg(json::dump(exclude)));
    if (exclude.is_array() && exclude.size() < 2) {
        m_logger.error(
            QStringLiteral("检测到inet4-route-exclude-address字段不完整，期望2个值，实际%1个").arg(exclude.size()));
    }
    m_logger.info(QStringLiteral("当前TUN配置中的device: %1").arg(json::dump(tun.value("device", Json()))));
}

void AppConfigManager::repairConfig()
{
    if (!m_config.tun) {
        return;
    }
    const Json exclude = m_config.tun->value("inet4-route-exclude-address", Json());
    // Only an array with fewer than 2 entries is repaired: [] and one entry are replaced by the
    // default list, while two or more, a missing key or another type stay as they are.
    if (!exclude.is_array() || exclude.size() >= 2) {
        return;
    }
    m_logger.info(QStringLiteral("检测到inet4-route-exclude-address字段不完整，正在修复..."));
    // Changed on a copy, so m_config moves to the repaired state in one step through setCurrent(),
    // with its signal.
    AppConfigModel repaired = m_config;
    (*repaired.tun)["inet4-route-exclude-address"] = AppConfigModel::defaultTun()["inet4-route-exclude-address"];
    repaired.updatedAt = m_clock.now();
    setCurrent(repaired, true);
    saveConfig();
    m_logger.info(QStringLiteral("inet4-route-exclude-address字段已修复"));
}

// The one place that replaces the whole configuration. With `notify` false the new values are in
// force but listeners are not told.
void AppConfigManager::setCurrent(const AppConfigModel &model, bool notify)
{
    m_config = model;
    if (notify) {
        Q_EMIT configChanged();
    }
}

// Writes `model` without touching m_config. The JSON text is made before the file is opened, so an
// exception while serializing leaves the old file intact; it is logged and returned as false like
// a failed write.
bool AppConfigManager::writeConfig(
    const AppConfigModel &model, const QString &okText, const QString &failText, const QString &errorText)
{
    try {
        const bool written = FileUtils::writeFile(m_paths.getConfigFilePath(), json::dump(model.toJson()), m_logger);
        if (written) {
            m_logger.info(okText);
        } else {
            m_logger.error(failText);
        }
        return written;
    } catch (const std::exception &error) {
        m_logger.error(errorText, QString::fromUtf8(error.what()));
        return false;
    }
}

bool AppConfigManager::saveConfig()
{
    // Saving through here gives up the hold on an unreadable file, and start-up and silent updates
    // write to disk again afterwards.
    m_keepUnreadableFile = false;
    return writeConfig(
        m_config, QStringLiteral("配置保存成功"), QStringLiteral("配置保存失败"), QStringLiteral("保存配置文件失败"));
}

// Memory and listeners get the new configuration first. False therefore means that it was not
// stored, not that it was refused.
bool AppConfigManager::updateConfig(const AppConfigModel &model)
{
    setCurrent(model, true);
    return saveConfig();
}

// An absent field in `changes` means "leave as is", so this call cannot clear a field. `dns` and
// `tun` are replaced whole when given, unlike in mergeConfigs(), so the caller must pass the
// complete section.
bool AppConfigManager::updatePartialConfig(const PartialConfig &changes, ConfigChangeOrigin origin)
{
    AppConfigModel model = m_config;
    model.port = either(changes.port, model.port);
    model.socksPort = either(changes.socksPort, model.socksPort);
    model.mixedPort = either(changes.mixedPort, model.mixedPort);
    model.allowLan = either(changes.allowLan, model.allowLan);
    model.logLevel = either(changes.logLevel, model.logLevel);
    model.dns = either(changes.dns, model.dns);
    model.tun = either(changes.tun, model.tun);
    model.updatedAt = m_clock.now();
    // Only start-up changes respect the hold; a change of any other origin goes on to
    // updateConfig(), which replaces the unreadable file.
    if (origin == ConfigChangeOrigin::startUp && keptInMemoryOnly(model, true)) {
        return true;
    }
    return updateConfig(model);
}

// Frees the configuration path by renaming the file next to itself, so its content stays available
// to the user. Only after true may the caller write the defaults.
bool AppConfigManager::moveUnreadableAside(const QString &reason)
{
    const QString path = m_paths.getConfigFilePath();
    const QString stem
        = path + QStringLiteral(".unreadable-") + m_clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first copy takes the plain stem, the next ones end in -2, -3 and so on. A link to a
    // missing target does not count as existing, hence the separate symlink test.
    QString target = stem;
    // Two in the same second (a start right after another) must not replace the first copy.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = stem + QStringLiteral("-%1").arg(n);
    }
    QFile file(path);
    if (!file.rename(target)) {
        m_logger.error(QStringLiteral("配置文件%1，且无法移到 %2，保留原文件: %3")
                           .arg(reason, QDir::toNativeSeparators(target), file.errorString()));
        return false;
    }
    m_logger.warning(
        QStringLiteral("配置文件%1，已移到 %2，改用默认配置").arg(reason, QDir::toNativeSeparators(target)));
    return true;
}

// True means the update has been fully handled in memory and the caller must not write. False
// means nothing was done and the caller carries on.
bool AppConfigManager::keptInMemoryOnly(const AppConfigModel &model, bool notify)
{
    if (!m_keepUnreadableFile) {
        return false;
    }
    // Start-up adjusts the defaults it fell back to; writing them would destroy the user's
    // unreadable file before anybody chose to replace it.
    setCurrent(model, notify);
    m_logger.warning(QStringLiteral("配置文件无法解析，保留原文件，仅在内存中更新配置"));
    return true;
}

// Stores a configuration without configChanged, for callers that do not want listeners to react.
// While an unreadable file is held it still returns true, though only memory was updated.
bool AppConfigManager::updateConfigSilently(const AppConfigModel &model)
{
    if (keptInMemoryOnly(model, false)) {
        return true;
    }
    setCurrent(model, false);
    return writeConfig(model, QStringLiteral("配置静默保存成功"), QStringLiteral("配置静默保存失败"),
        QStringLiteral("静默保存配置文件失败"));
}

void AppConfigManager::setLoginInfo(const LoginModel &login)
{
    // Login data stays in memory; this method writes it neither to the configuration file nor to
    // the preferences.
    m_loginInfo = login;
    m_logger.info(QStringLiteral("登录信息已更新"));
    Q_EMIT loginInfoChanged();
}

void AppConfigManager::clearLoginInfo()
{
    m_loginInfo.reset();
    m_logger.info(QStringLiteral("登录信息已清除"));
    Q_EMIT loginInfoChanged();
}

bool AppConfigManager::isLoggedIn() const
{
    // Login info alone is not enough: a missing or empty token counts as logged out.
    return m_loginInfo && m_loginInfo->token && !m_loginInfo->token->isEmpty();
}

void AppConfigManager::setSysConfig(const SysConfigModel &sysConfig)
{
    m_sysConfig = sysConfig;
    m_logger.info(QStringLiteral("系统配置已更新"));
    Q_EMIT sysConfigChanged();
}

void AppConfigManager::setNodeList(const std::vector<NodeModel> &nodes)
{
    m_nodeList = nodes;
    // The model is filled before the signal goes out, so a listener that looks at it sees the new
    // nodes.
    m_nodeListModel->setNodes(m_nodeList);
    m_logger.info(QStringLiteral("节点列表已更新: %1个节点").arg(nodes.size()));
    Q_EMIT nodeListChanged();
    // Restores a stored choice once its node is in the list. A node already selected is kept as it
    // is, even if the new list no longer holds it.
    resolveStoredSelection();
}

// The selection is untouched, so the chosen node and its name outlive an emptied list.
void AppConfigManager::clearNodeList()
{
    m_nodeList.clear();
    m_nodeListModel->setNodes(m_nodeList);
    m_logger.info(QStringLiteral("节点列表已清除"));
    Q_EMIT nodeListChanged();
}

void AppConfigManager::setSelectedNodeName(const QString &name)
{
    // Signals only on a real change, so setting the same name again does not disturb bound views.
    if (m_selectedNodeName != name) {
        m_selectedNodeName = name;
        Q_EMIT selectedNodeNameChanged();
    }
}

// Selects at once and then stores, so false means the choice holds for this run only. With
// `updateUI` false the displayed name stays as it was.
bool AppConfigManager::setSelectedNode(const NodeModel &node, bool updateUI)
{
    try {
        m_selectedNode = node;
        Q_EMIT selectedNodeChanged();
        if (updateUI) {
            setSelectedNodeName(node.name.value_or(kNoNodeText));
        }
        bool stored = true;
        if (node.id) {
            stored = m_preferences.setInt(kSelectedNodeKey, *node.id) && stored;
        }
        if (node.name && !node.name->isEmpty()) {
            // The write stands left of &&, so it is still tried when storing the id failed; the
            // other way round, the first failure would skip it.
            stored = m_preferences.setString(kSelectedNodeNameKey, *node.name) && stored;
        }
        if (!stored) {
            // Selected for this run, but the choice would be gone after a restart.
            m_logger.error(QStringLiteral("保存选中节点失败"), QStringLiteral("偏好设置写入失败"));
            return false;
        }
        m_logger.info(QStringLiteral("已选择节点并保存: %1").arg(node.name.value_or(QString())));
        return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("保存选中节点失败"), QString::fromUtf8(error.what()));
        return false;
    }
}

// -1 stands both for no selection and for a selected node without an id.
int AppConfigManager::selectedNodeId() const { return m_selectedNode ? m_selectedNode->id.value_or(-1) : -1; }

void AppConfigManager::resolveStoredSelection()
{
    // A choice made in this run wins over the stored one.
    if (m_selectedNode) {
        return;
    }
    try {
        const auto storedId = m_preferences.getInt(kSelectedNodeKey);
        if (!storedId) {
            return;
        }
        for (const auto &node : m_nodeList) {
            // `storedId` has a value here, so a node without an id never matches.
            if (node.id == storedId) {
                m_selectedNode = node;
                Q_EMIT selectedNodeChanged();
                setSelectedNodeName(node.name.value_or(kNoNodeText));
                return;
            }
        }
        // Not in the list (yet): the screens show the stored name until it arrives.
        const auto storedName = m_preferences.getString(kSelectedNodeNameKey);
        // Only the name is shown; m_selectedNode stays empty, so selectedNodeId() is still -1 and
        // the next setNodeList() tries again.
        if (storedName && !storedName->isEmpty()) {
            setSelectedNodeName(*storedName);
        }
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("获取选中节点失败"), QString::fromUtf8(error.what()));
    }
}

bool AppConfigManager::clearSelectedNode()
{
    try {
        m_selectedNode.reset();
        Q_EMIT selectedNodeChanged();
        setSelectedNodeName(kNoNodeText);
        // Both keys must go: a leftover id would select the node again on the next resolve.
        m_preferences.remove(kSelectedNodeKey);
        m_preferences.remove(kSelectedNodeNameKey);
        m_logger.info(QStringLiteral("已清除选中节点"));
        return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("清除选中节点失败"), QString::fromUtf8(error.what()));
        return false;
    }
}
