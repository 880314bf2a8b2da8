#pragma once

#include "app/models/app_config_model.h"
#include "app/models/login_model.h"
#include "app/models/node_list_model.h"
#include "app/models/node_model.h"
#include "app/models/sys_config_model.h"
#include "shared_config_values.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class AppLogger;
class Clock;
class PathManager;
class SharedPreferencesUtil;

// Who changes the configuration: the user (a settings screen), or start-up on its own (the
// port set-up, the mode and TUN reset). Start-up never writes over a file it could not read.
enum class ConfigChangeOrigin { user, startUp };

// The values a partial update may replace; an empty one keeps the current value.
struct PartialConfig {
    std::optional<int> port;
    std::optional<int> socksPort;
    std::optional<int> mixedPort;
    std::optional<bool> allowLan;
    std::optional<QString> logLevel;
    std::optional<Json> dns;
    std::optional<Json> tun;
};

// Owns app_config.json and the run-time values the screens share: login record, system
// configuration, node list and the selected node. Each is observable from QML, as far as it
// is fit to be shown: the node list as display rows, the login state as a flag. Tokens,
// passwords, UUIDs and keys stay on the C++ side.
class AppConfigManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppConfigValues config READ configValues NOTIFY configChanged)
    Q_PROPERTY(bool loggedIn READ isLoggedIn NOTIFY loginInfoChanged)
    Q_PROPERTY(SysConfigValues sysConfig READ sysConfigValues NOTIFY sysConfigChanged)
    Q_PROPERTY(NodeListModel *nodes READ nodeListModel CONSTANT)
    Q_PROPERTY(int selectedNodeId READ selectedNodeId NOTIFY selectedNodeChanged)
    Q_PROPERTY(QString selectedNodeName READ getSelectedNodeName NOTIFY selectedNodeNameChanged)

public:
    static inline const QString kNoNodeText = QStringLiteral("未选节点,点击加速自动获取");

    AppConfigManager(PathManager &paths, AppLogger &logger, SharedPreferencesUtil &preferences, Clock &clock,
        QObject *parent = nullptr);
    static AppConfigManager &getInstance();

    bool initialize();
    [[nodiscard]] bool isInitialized() const { return m_initialized; }

    [[nodiscard]] const AppConfigModel &config() const { return m_config; }
    bool updateConfig(const AppConfigModel &model);
    bool updatePartialConfig(const PartialConfig &changes, ConfigChangeOrigin origin = ConfigChangeOrigin::user);
    // Does not write while an unreadable file is on disk (see m_keepUnreadableFile).
    bool updateConfigSilently(const AppConfigModel &model);
    bool saveConfig();

    void setLoginInfo(const LoginModel &login);
    [[nodiscard]] const std::optional<LoginModel> &getLoginInfo() const { return m_loginInfo; }
    void clearLoginInfo();
    [[nodiscard]] bool isLoggedIn() const;

    void setSysConfig(const SysConfigModel &sysConfig);
    [[nodiscard]] const std::optional<SysConfigModel> &getSysConfig() const { return m_sysConfig; }

    void setNodeList(const std::vector<NodeModel> &nodes);
    [[nodiscard]] const std::vector<NodeModel> &nodeList() const { return m_nodeList; }
    void clearNodeList();

    // False when the choice could not be stored; it holds in memory all the same.
    bool setSelectedNode(const NodeModel &node, bool updateUI = true);
    // The selection in memory. A stored one is taken over when the node list is set or the
    // configuration is loaded, not here: reading never changes anything.
    [[nodiscard]] std::optional<NodeModel> getSelectedNode() const { return m_selectedNode; }
    // The selected node's id, -1 when none is selected or it has no id.
    [[nodiscard]] int selectedNodeId() const;
    [[nodiscard]] QString getSelectedNodeName() const { return m_selectedNodeName; }
    bool clearSelectedNode();

    [[nodiscard]] AppConfigValues configValues() const { return AppConfigValues::from(m_config); }
    [[nodiscard]] SysConfigValues sysConfigValues() const { return SysConfigValues::from(m_sysConfig); }
    [[nodiscard]] NodeListModel *nodeListModel() const { return m_nodeListModel; }

Q_SIGNALS:
    void configChanged();
    void loginInfoChanged();
    void sysConfigChanged();
    void nodeListChanged();
    void selectedNodeChanged();
    void selectedNodeNameChanged();

private:
    [[nodiscard]] AppConfigModel mergeConfigs(const AppConfigModel &defaults, const AppConfigModel &loaded);
    [[nodiscard]] std::optional<Json> mergeTunConfig(
        const std::optional<Json> &defaults, const std::optional<Json> &loaded);
    [[nodiscard]] static bool isConfigDifferent(const AppConfigModel &loaded, const AppConfigModel &merged);
    void validateConfig();
    void repairConfig();
    bool writeConfig(
        const AppConfigModel &model, const QString &okText, const QString &failText, const QString &errorText);
    void setCurrent(const AppConfigModel &model, bool notify);
    // True when a change from start-up is kept in memory only, to spare an unreadable file.
    bool keptInMemoryOnly(const AppConfigModel &model, bool notify);
    // Renames a configuration file that exists but cannot be read to
    // "app_config.json.unreadable-<time>" beside it, so that the defaults written next do not
    // destroy what the user had. False (and logged) when it cannot be moved.
    bool moveUnreadableAside(const QString &reason);
    void setSelectedNodeName(const QString &name);
    void resolveStoredSelection();

    PathManager &m_paths;
    AppLogger &m_logger;
    SharedPreferencesUtil &m_preferences;
    Clock &m_clock;

    AppConfigModel m_config;
    std::optional<LoginModel> m_loginInfo;
    std::optional<SysConfigModel> m_sysConfig;
    std::vector<NodeModel> m_nodeList;
    NodeListModel *m_nodeListModel;
    std::optional<NodeModel> m_selectedNode;
    QString m_selectedNodeName = kNoNodeText;
    bool m_initialized = false;
    // The file on disk could not be read: only a save the user asked for may replace it.
    bool m_keepUnreadableFile = false;
};
