#pragma once

#include "app/models/core_defaults.h"
#include "app/models/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AppConfigManager;
class AppLogger;
class ClashService;
class Clock;
class ConfigGenerator;
class NodeAdapter;
class PathManager;

enum class ServiceStatus { stopped, starting, running, error };

// "stopped", "starting", ...: the names the status map and the screens use.
[[nodiscard]] QString serviceStatusName(ServiceStatus status);

// The one place where the rest of the program operates the core: it builds and pushes
// configurations, starts and stops the listeners, switches the mode and the selected proxy,
// restarts the core (also to turn TUN on or off), tests latency, reads traffic and
// connections and reports the service state. Failures come back as false, -1, none or "{}"
// with `errorMessage` set where it matters; only `initialize` throws.
class HostAssist;

class ClashManager : public QObject
{
    Q_OBJECT
public:
    // Names the configuration profile at the core and its file "kelmar.yaml".
    static inline const QString kProfileId = QStringLiteral("kelmar");
    // The selector group of the document (rule mode) and the core's own group (global mode).
    static inline const QString kRuleGroup = QStringLiteral("Proxy");
    static inline const QString kGlobalGroup = QStringLiteral("GLOBAL");

    // `defaults`: the deployment's values for the document and the latency tests. `hostAssist`:
    // the plug-in's channel for the administrator operations; without one (a manager built for
    // a test of something else) the program is never elevated and cannot restart elevated.
    ClashManager(ClashService &service, AppConfigManager &configManager, ConfigGenerator &generator,
        NodeAdapter &adapter, PathManager &paths, AppLogger &logger, Clock &clock, CoreDefaults defaults,
        HostAssist *hostAssist = nullptr, QObject *parent = nullptr);
    static ClashManager &getInstance();

    // Start-up normalisation: rule mode and TUN off, stored without notifying the screens.
    QCoro::Task<bool> initializeWithDefaultSettings();
    // Makes sure the channel's server socket is ready. Throws std::runtime_error.
    QCoro::Task<> initialize();

    QCoro::Task<bool> startClash();
    QCoro::Task<bool> stopClash();
    QCoro::Task<bool> restartClash(bool tunMode);
    // `selectedMap` empty: the selected node in the "Proxy" group, or the empty mapping.
    QCoro::Task<bool> updateConfig(
        bool tunMode = false, bool patch = false, std::optional<Json> selectedMap = std::nullopt);
    QCoro::Task<bool> switchMode(QString mode, bool tunMode = false);
    QCoro::Task<bool> switchProxy(QString groupName, QString proxyName);
    QCoro::Task<bool> reapplySelectedNode();
    // One entry, group name -> proxy name; {"": ""} when there is nothing to select.
    [[nodiscard]] Json getProxyGroupMapping(
        std::optional<QString> nodeName = std::nullopt, std::optional<QString> mode = std::nullopt);
    [[nodiscard]] static Json emptyMapping();

    // Milliseconds, or -1.
    QCoro::Task<int> testNodeLatency(QString nodeName);
    // {"up", "down"} in bytes per second, or none.
    QCoro::Task<std::optional<Json>> getTrafficInfo();
    // {"up", "down"} in bytes since the last reset, or none.
    QCoro::Task<std::optional<Json>> getTotalTrafficInfo();
    [[nodiscard]] static QString formatSpeed(qint64 bytesPerSecond);
    [[nodiscard]] static QString formatTraffic(qint64 bytes);
    QCoro::Task<bool> resetTrafficStats();

    // The core's JSON text of the open connections, "{}" when it cannot be had.
    QCoro::Task<QString> getConnections();
    QCoro::Task<bool> closeConnections();
    QCoro::Task<bool> closeConnection(QString connectionId);

    QCoro::Task<bool> isServiceAvailable();
    // The status map the dashboard and the tasks read; never throws.
    QCoro::Task<Json> getServiceStatusInfo();
    void clearStatusCache();
    void setTunMode(bool enabled);
    // Elevation through the native plug-in: a logged yes or no that never throws.
    QCoro::Task<bool> runAsAdministrator();
    QCoro::Task<bool> isRunningAsAdmin();

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] bool isTunMode() const { return m_isTunMode; }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] QString currentMode() const { return m_currentMode; }
    [[nodiscard]] ServiceStatus status() const { return m_status; }

private:
    // Records `message` as errorMessage and logs `logLine` (the message itself when empty).
    void recordError(const QString &message, const QString &logLine = {});
    // The same, answering false: `co_return failWith(...)` ends an operation that failed.
    bool failWith(const QString &message, const QString &logLine = {});
    QCoro::Task<std::optional<Json>> readTraffic(bool total);
    [[nodiscard]] Json statusMap(
        bool initialized, bool running, const QString &status, Json ports, Json connection) const;

    ClashService &m_service;
    AppConfigManager &m_config;
    ConfigGenerator &m_generator;
    NodeAdapter &m_adapter;
    PathManager &m_paths;
    AppLogger &m_logger;
    Clock &m_clock;
    const CoreDefaults m_defaults;

    bool m_isRunning = false;
    bool m_isTunMode = false;
    QString m_errorMessage;
    HostAssist *m_hostAssist;
    QString m_currentMode = QStringLiteral("rule");
    ServiceStatus m_status = ServiceStatus::stopped;
};
