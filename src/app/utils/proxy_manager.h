#pragma once

#include "app/base/log_sink.h"
#include "app/models/json.h"

#include <QCoroTask>

#include <QString>

#include <optional>
#include <vector>

#include "packages/proxy/proxy_platform.h"

// The one owner of the system-proxy state on the client's side. It records what it asked
// the "proxy" channel for and was told was done; it never reads the setting back, except at
// start-up to mend what a run that ended without its shutdown sequence left behind.
class ProxyManager
{
public:
    // Beside the data files: the loopback ports the system proxy was pointed at since it was
    // last switched off, so that the next start can switch off a proxy whose program is gone,
    // and the user's own setting from before ("previous"), which switching off puts back.
    static constexpr const char *kRecordFileName = "system_proxy_record.json";

    ProxyManager(ProxyPlatform &platform, LogSink &logger);

    static ProxyManager &getInstance();

    // Points the system proxy at 127.0.0.1:{httpPort}. The SOCKS port only appears in the
    // log line: the core's mixed port serves both. True when the native side said done;
    // false without asking when the record of the port cannot be written. The user's own
    // setting is read first, when the proxy is not already ours.
    QCoro::Task<bool> setSystemProxy(int httpPort, int socksPort);
    // Switches the system proxy off, back to the user's recorded setting when there is one.
    // True when the native side said done.
    QCoro::Task<bool> clearSystemProxy();
    // "enabled", "http_proxy", "https_proxy", "socks_proxy", "port" (null unless enabled).
    [[nodiscard]] Json getSystemProxy() const;

    // Where the record is kept; without one (the default) nothing is recorded.
    void setRecordPath(QString path) { m_recordPath = std::move(path); }
    [[nodiscard]] QString recordPath() const { return m_recordPath; }
    // At start-up: a recorded proxy that still points at its loopback port is switched off;
    // one the user has changed since is left as it is. The user's recorded setting comes
    // back with the switch. The record goes in both cases, and
    // stays when the setting could not be read, so that the next start tries again.
    QCoro::Task<> restoreLeftOver();

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    [[nodiscard]] std::optional<int> currentPort() const { return m_currentPort; }

private:
    struct Record {
        std::vector<int> ports;
        std::optional<Json> previous; // an object, when the user's setting could be read
    };

    [[nodiscard]] Record readRecord() const;
    // False when the record could not be written; true also without a record path.
    bool writeRecord(const Record &record);
    void removeRecord();
    // The user's setting as the native side describes it; empty when it cannot tell.
    QCoro::Task<std::optional<Json>> readUserSettings();
    // What "StopProxy" puts back: nothing unless the record holds the user's setting.
    [[nodiscard]] static std::optional<PreviousProxy> previousIn(const Record &record);

    ProxyPlatform &m_platform;
    LogSink &m_logger;
    bool m_isEnabled = false;
    std::optional<int> m_currentPort;
    QString m_recordPath;
};
