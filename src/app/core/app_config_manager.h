#pragma once

#include "app/models/app_config_model.h"
#include "app/models/login_model.h"
#include "app/models/node_model.h"
#include "app/models/sys_config_model.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class AppLogger;
class Clock;
class PathManager;
class SharedPreferencesUtil;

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
// configuration, node list and the selected node. Each is observable from QML.
class AppConfigManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap config READ configMap NOTIFY configChanged)
    Q_PROPERTY(QVariantMap loginInfo READ loginInfoMap NOTIFY loginInfoChanged)
    Q_PROPERTY(QVariantMap sysConfig READ sysConfigMap NOTIFY sysConfigChanged)
    Q_PROPERTY(QVariantList nodeList READ nodeListVariant NOTIFY nodeListChanged)
    Q_PROPERTY(QVariantMap selectedNode READ selectedNodeMap NOTIFY selectedNodeChanged)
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
    bool updatePartialConfig(const PartialConfig &changes);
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

    bool setSelectedNode(const NodeModel &node, bool updateUI = true);
    [[nodiscard]] std::optional<NodeModel> getSelectedNode();
    [[nodiscard]] QString getSelectedNodeName() const { return m_selectedNodeName; }
    bool clearSelectedNode();

    [[nodiscard]] QVariantMap configMap() const;
    [[nodiscard]] QVariantMap loginInfoMap() const;
    [[nodiscard]] QVariantMap sysConfigMap() const;
    [[nodiscard]] QVariantList nodeListVariant() const;
    [[nodiscard]] QVariantMap selectedNodeMap() const;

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
    void setSelectedNodeName(const QString &name);

    PathManager &m_paths;
    AppLogger &m_logger;
    SharedPreferencesUtil &m_preferences;
    Clock &m_clock;

    AppConfigModel m_config;
    std::optional<LoginModel> m_loginInfo;
    std::optional<SysConfigModel> m_sysConfig;
    std::vector<NodeModel> m_nodeList;
    std::optional<NodeModel> m_selectedNode;
    QString m_selectedNodeName = kNoNodeText;
    bool m_initialized = false;
};
