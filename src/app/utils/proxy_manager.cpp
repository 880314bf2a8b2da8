#include "proxy_manager.h"

#include "app/base/single_instance.h"
#include "app/platform/engine_host.h"
#include "packages/proxy/method_channel_proxy.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace
{
QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

QString loopbackAddress(int port) { return QStringLiteral("127.0.0.1:%1").arg(port); }
} // namespace

ProxyManager::ProxyManager(ProxyPlatform &platform, LogSink &logger)
    : m_platform(platform)
    , m_logger(logger)
{
}

ProxyManager &ProxyManager::getInstance() { return SingleInstance<ProxyManager>::get(); }

QCoro::Task<bool> ProxyManager::setSystemProxy(int httpPort, int socksPort)
{
    try {
        m_logger.info(QStringLiteral("设置系统代理，HTTP端口：%1，SOCKS端口：%2").arg(httpPort).arg(socksPort));
        // Recorded before asking: a crash between the change and a record written after it
        // would leave a proxy nobody knows about. A port that was never applied costs nothing,
        // the next start sees that the proxy does not point at it.
        Record record = readRecord();
        if (std::find(record.ports.begin(), record.ports.end(), httpPort) == record.ports.end()) {
            // Read only while no port is recorded: once one is, the proxy may be ours already
            // (a new port while it is on), and what the record holds is the user's.
            if (record.ports.empty() && !m_recordPath.isEmpty()) {
                record.previous = co_await readUserSettings();
            }
            record.ports.push_back(httpPort);
            // Without the record a crash would leave a proxy nobody knows about: not switched on.
            if (!writeRecord(record)) {
                m_logger.error(QStringLiteral("系统代理设置失败"));
                co_return false;
            }
        }
        const std::optional<bool> done = co_await m_platform.startProxy(httpPort, QStringList());
        if (done.value_or(false)) {
            m_isEnabled = true;
            m_currentPort = httpPort;
            m_logger.info(QStringLiteral("系统代理设置成功"));
            co_return true;
        }
        m_logger.error(QStringLiteral("系统代理设置失败"));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("设置系统代理发生异常: %1").arg(errorText(error)));
    }
    co_return false;
}

QCoro::Task<bool> ProxyManager::clearSystemProxy()
{
    try {
        m_logger.info(QStringLiteral("清除系统代理"));
        const std::optional<bool> done = co_await m_platform.stopProxy(previousIn(readRecord()));
        if (done.value_or(false)) {
            m_isEnabled = false;
            m_currentPort.reset();
            removeRecord();
            m_logger.info(QStringLiteral("系统代理清除成功"));
            co_return true;
        }
        m_logger.error(QStringLiteral("系统代理清除失败"));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("清除系统代理发生异常: %1").arg(errorText(error)));
    }
    co_return false;
}

Json ProxyManager::getSystemProxy() const
{
    try {
        Json state = Json::object();
        if (m_isEnabled && m_currentPort) {
            const std::string address = "127.0.0.1:" + std::to_string(*m_currentPort);
            state["enabled"] = true;
            state["http_proxy"] = "http://" + address;
            state["https_proxy"] = "http://" + address;
            state["socks_proxy"] = "socks://" + address;
            state["port"] = *m_currentPort;
        } else {
            state["enabled"] = false;
            for (const char *key : { "http_proxy", "https_proxy", "socks_proxy", "port" }) {
                state[key] = nullptr;
            }
        }
        return state;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("获取系统代理状态发生异常: %1").arg(errorText(error)));
        return Json { { "enabled", false } };
    }
}

QCoro::Task<> ProxyManager::restoreLeftOver()
{
    const Record record = readRecord();
    const std::vector<int> &ports = record.ports;
    if (ports.empty()) {
        removeRecord(); // an empty or unreadable record says nothing
        co_return;
    }
    try {
        bool unknown = false;
        for (const int port : ports) {
            const std::optional<bool> ours = co_await m_platform.proxyPointsAt(port);
            if (!ours) {
                unknown = true;
                continue;
            }
            if (!*ours) {
                continue;
            }
            m_logger.warning(QStringLiteral("上次运行未恢复系统代理，系统代理仍指向 %1").arg(loopbackAddress(port)));
            const std::optional<bool> cleared = co_await m_platform.stopProxy(previousIn(record));
            if (!cleared.value_or(false)) {
                // Kept, so that the next start tries again.
                m_logger.error(QStringLiteral("恢复上次运行遗留的系统代理失败"));
                co_return;
            }
            removeRecord();
            m_logger.info(QStringLiteral("已恢复上次运行遗留的系统代理: %1 已清除").arg(loopbackAddress(port)));
            co_return;
        }
        if (unknown) {
            m_logger.warning(QStringLiteral("无法读取系统代理设置，保留系统代理记录"));
            co_return;
        }
        removeRecord();
        m_logger.info(QStringLiteral("系统代理已不指向本程序，保持用户的设置不变"));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("恢复上次运行遗留的系统代理失败: %1").arg(errorText(error)));
    }
}

ProxyManager::Record ProxyManager::readRecord() const
{
    Record record;
    if (m_recordPath.isEmpty()) {
        return record;
    }
    QFile file(m_recordPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return record;
    }
    try {
        const Json document = json::parse(file.readAll());
        if (document.is_object() && document.contains("ports") && document["ports"].is_array()) {
            for (const auto &port : document["ports"]) {
                if (port.is_number_integer() && port.get<int>() >= 1 && port.get<int>() <= 65535) {
                    record.ports.push_back(port.get<int>());
                }
            }
        }
        if (document.is_object() && document.contains("previous") && document["previous"].is_object()) {
            record.previous = document["previous"];
        }
    } catch (const std::exception &error) {
        m_logger.warning(QStringLiteral("系统代理记录无法读取: %1").arg(errorText(error)));
    }
    return record;
}

bool ProxyManager::writeRecord(const Record &record)
{
    if (m_recordPath.isEmpty()) {
        return true;
    }
    Json document = Json::object();
    document["host"] = "127.0.0.1";
    document["ports"] = record.ports;
    if (record.previous) {
        document["previous"] = *record.previous;
    }
    QSaveFile file(m_recordPath);
    const QByteArray bytes = json::dump(document).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_logger.error(QStringLiteral("写入系统代理记录失败: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

QCoro::Task<std::optional<Json>> ProxyManager::readUserSettings()
{
    // Not being able to put the user's setting back is no reason to refuse the proxy: it is
    // then only switched off, as it always was.
    try {
        std::optional<Json> settings = co_await m_platform.userProxySettings();
        if (settings && settings->is_object()) {
            co_return settings;
        }
    } catch (const std::exception &error) {
        m_logger.warning(QStringLiteral("读取用户的系统代理设置失败: %1").arg(errorText(error)));
    }
    co_return std::nullopt;
}

std::optional<PreviousProxy> ProxyManager::previousIn(const Record &record)
{
    if (!record.previous) {
        return std::nullopt;
    }
    return PreviousProxy { *record.previous, record.ports };
}

void ProxyManager::removeRecord()
{
    if (m_recordPath.isEmpty() || !QFile::exists(m_recordPath)) {
        return;
    }
    QFile file(m_recordPath);
    if (!file.remove()) {
        m_logger.error(QStringLiteral("删除系统代理记录失败: %1").arg(file.errorString()));
    }
}
