// What ClashManager asks the running core: node latency, traffic, connections and the
// service's status.
#include "clash_manager.h"

#include "app/base/clock.h"
#include "app_config_manager.h"
#include "app_logger.h"
#include "clash_manager_detail.h"
#include "clash_service.h"

using namespace clash_manager_detail;

// The guard reads the stored m_isRunning and does not probe the core. errorMessage is cleared
// first and each failing path sets it again, so after a normal result it is empty. A negative
// value sent by the core is passed on unchanged: for {"value": -1} the caller gets -1 with
// errorMessage still empty.
QCoro::Task<int> ClashManager::testNodeLatency(QString nodeName)
{
    m_errorMessage.clear();
    if (!m_isRunning) {
        recordError(QStringLiteral("Clash 未运行"), QStringLiteral("测试节点延迟失败：Clash 未运行"));
        co_return -1;
    }
    try {
        m_logger.info(QStringLiteral("测试节点延迟: %1").arg(nodeName));
        const QString text = co_await m_service.asyncTestDelay(nodeName, m_defaults.latencyTestUrl);
        QString problem;
        const std::optional<Json> reply = parseObject(text, &problem);
        if (!reply) {
            recordError(QStringLiteral("解析结果失败"), QStringLiteral("解析延迟测试结果失败: %1").arg(problem));
            co_return -1;
        }
        const auto value = reply->find("value");
        // A float such as 12.5 or a string such as "12" is not accepted as a delay and ends in the
        // format error below, as does a missing "value".
        if (value != reply->end() && value->is_number_integer()) {
            const auto delay = value->get<std::int64_t>();
            // The value is read as 64 bits and checked before it is narrowed: 3000000000 does not
            // fit an int, so it ends as a format error instead of a wrapped number.
            if (delay >= std::numeric_limits<int>::min() && delay <= std::numeric_limits<int>::max()) {
                m_logger.info(QStringLiteral("节点[%1]延迟: %2ms").arg(nodeName).arg(delay));
                co_return static_cast<int>(delay);
            }
        }
        recordError(QStringLiteral("返回结果格式错误"), QStringLiteral("测试节点延迟失败: 返回结果格式错误"));
        co_return -1;
    } catch (const std::exception &error) {
        recordError(errorText(error), QStringLiteral("测试节点延迟失败: %1").arg(errorText(error)));
        co_return -1;
    }
}

// The common body of getTrafficInfo and getTotalTrafficInfo; `total` picks the request and the
// wording of the log lines. A stopped core or an empty answer is only logged as a warning, while a
// malformed answer or an exception also goes to errorMessage. errorMessage is not cleared at the
// start, so an older text can remain after a successful read.
QCoro::Task<std::optional<Json>> ClashManager::readTraffic(bool total)
{
    const auto failureText = [total](const QString &problem) {
        return (total ? QStringLiteral("获取总流量信息失败: %1") : QStringLiteral("获取流量信息失败: %1")).arg(problem);
    };
    if (!m_isRunning) {
        m_logger.warning(total ? QStringLiteral("无法获取总流量信息：Clash未运行")
                               : QStringLiteral("无法获取流量信息：Clash未运行"));
        co_return std::nullopt;
    }
    try {
        QString text;
        if (total) {
            text = co_await m_service.getTotalTraffic();
        } else {
            text = co_await m_service.getTraffic();
        }
        // Tested before parsing, so that an empty answer counts as "no data yet" with a warning
        // and does not reach parseObject, whose failures are recorded in errorMessage.
        if (text.isEmpty()) {
            m_logger.warning(total ? QStringLiteral("获取总流量信息返回为空") : QStringLiteral("获取流量信息返回为空"));
            co_return std::nullopt;
        }
        QString problem;
        std::optional<Json> traffic = parseObject(text, &problem);
        if (!traffic) {
            recordError(failureText(problem));
        }
        // After a parse failure `traffic` is empty, so this one return serves both outcomes.
        co_return traffic;
    } catch (const std::exception &error) {
        recordError(failureText(errorText(error)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Json>> ClashManager::getTrafficInfo() { co_return co_await readTraffic(false); }

QCoro::Task<std::optional<Json>> ClashManager::getTotalTrafficInfo() { co_return co_await readTraffic(true); }

namespace
{
// Picks the unit in steps of 1024, with one decimal for KB and MB and two for GB; the suffix
// follows the unit directly. With "/s", 512 gives "512 B/s", 1536 gives "1.5 KB/s" and 1610612736
// gives "1.50 GB/s".
QString formatBytes(qint64 n, const QString &suffix)
{
    // Negative numbers also end here and are printed as plain bytes.
    if (n < 1024) {
        return QStringLiteral("%1 B%2").arg(n).arg(suffix);
    }
    // The unit is chosen before rounding, so 1048575 is still shown as "1024.0 KB", and one byte
    // more gives "1.0 MB".
    if (n < 1048576) {
        return QStringLiteral("%1 KB%2").arg(QString::number(static_cast<double>(n) / 1024.0, 'f', 1), suffix);
    }
    // GB is tested ahead of MB because the MB line below has no upper limit of its own.
    if (n >= 1073741824) {
        return QStringLiteral("%1 GB%2").arg(QString::number(static_cast<double>(n) / 1073741824.0, 'f', 2), suffix);
    }
    return QStringLiteral("%1 MB%2").arg(QString::number(static_cast<double>(n) / 1048576.0, 'f', 1), suffix);
}
} // namespace

QString ClashManager::formatSpeed(qint64 bytesPerSecond) { return formatBytes(bytesPerSecond, QStringLiteral("/s")); }

QString ClashManager::formatTraffic(qint64 bytes) { return formatBytes(bytes, QString()); }

// False covers a stopped core, a refusal and an exception, but only the exception sets
// errorMessage, through failWith.
QCoro::Task<bool> ClashManager::resetTrafficStats()
{
    if (!m_isRunning) {
        m_logger.warning(QStringLiteral("无法重置流量统计：Clash未运行"));
        co_return false;
    }
    try {
        const bool reset = co_await m_service.resetTraffic();
        if (reset) {
            m_logger.info(QStringLiteral("流量统计已重置"));
        } else {
            m_logger.warning(QStringLiteral("重置流量统计失败"));
        }
        co_return reset;
    } catch (const std::exception &error) {
        co_return failWith(QStringLiteral("重置流量统计失败: %1").arg(errorText(error)));
    }
}

// The service's text is handed on without being parsed here. The "{}" of the failing paths is
// still a valid JSON object, so a caller can parse it without a special case; the reason is found
// in the log, not in errorMessage.
QCoro::Task<QString> ClashManager::getConnections()
{
    if (!m_isRunning) {
        m_logger.warning(QStringLiteral("Clash未运行，无法获取连接信息"));
        co_return QStringLiteral("{}");
    }
    try {
        co_return co_await m_service.getConnections();
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("获取连接信息失败: %1").arg(errorText(error)));
        co_return QStringLiteral("{}");
    }
}

// The failing paths here write to the log only and leave errorMessage alone, so a false does not
// tell the caller why.
QCoro::Task<bool> ClashManager::closeConnections()
{
    if (!m_isRunning) {
        m_logger.warning(QStringLiteral("Clash未运行，无法关闭连接"));
        co_return false;
    }
    try {
        co_return co_await m_service.closeConnections();
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("关闭所有连接失败: %1").arg(errorText(error)));
        co_return false;
    }
}

// The id is not checked here; an empty one is sent on like any other.
QCoro::Task<bool> ClashManager::closeConnection(QString connectionId)
{
    if (!m_isRunning) {
        m_logger.warning(QStringLiteral("Clash未运行，无法关闭连接"));
        co_return false;
    }
    try {
        co_return co_await m_service.closeConnection(connectionId);
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("关闭连接失败: %1").arg(errorText(error)));
        co_return false;
    }
}

// Besides answering, this refreshes m_status and, once the service is initialised, m_isRunning,
// the flag that the latency, traffic and connection calls test before they ask the core.
QCoro::Task<bool> ClashManager::isServiceAvailable()
{
    if (!m_service.isInitialized()) {
        m_status = ServiceStatus::stopped;
        co_return false;
    }
    try {
        // ClashService::isCoreRunning turns its own exceptions into false, so a process check that
        // fails counts as "stopped" here, not as "error".
        const bool coreRunning = co_await m_service.isCoreRunning();
        if (!coreRunning) {
            m_status = ServiceStatus::stopped;
            m_isRunning = false;
            co_return false;
        }
        // Any answer counts, a time-out or the rate limit's refusal included: the process runs.
        (void)co_await m_service.invokeAction(ActionMethod::getIsRunning, std::nullopt, kStatusProbeTimeout);
        // Set only after the probe has returned: an exception from it skips these lines and ends
        // in the error state.
        m_status = ServiceStatus::running;
        m_isRunning = true;
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("服务可用性检查异常: %1").arg(errorText(error)));
        m_status = ServiceStatus::error;
        m_isRunning = false;
        co_return false;
    }
}

// Mixes the caller's findings with the mode, TUN flag and errorMessage as they are at the moment
// of the call. `ports` and `connection` are taken by value and moved into the map.
Json ClashManager::statusMap(bool initialized, bool running, const QString &status, Json ports, Json connection) const
{
    return Json { { "isInitialized", initialized }, { "isRunning", running }, { "isTunMode", m_isTunMode },
        { "currentMode", json::str(m_currentMode) }, { "platform", json::str(kPlatform) },
        { "status", json::str(status) }, { "errorMessage", json::str(m_errorMessage) }, { "ports", std::move(ports) },
        { "connection", std::move(connection) } };
}

// Checks from the outside in: service initialised, process alive, then the probe. The first check
// that fails decides the status text. The three regular outcomes also store m_isRunning and
// m_status, so reading the status changes what the other queries' guards see.
QCoro::Task<Json> ClashManager::getServiceStatusInfo()
{
    try {
        if (!m_service.isInitialized()) {
            m_isRunning = false;
            m_status = ServiceStatus::stopped;
            co_return statusMap(false, false, QStringLiteral("not_initialized"), Json::object(),
                Json { { "connected", false }, { "api_available", false }, { "error", "服务未初始化" },
                    { "last_check", json::str(json::isoLocal(m_clock.now())) } });
        }
        const bool coreRunning = co_await m_service.isCoreRunning();
        if (!coreRunning) {
            m_isRunning = false;
            m_status = ServiceStatus::stopped;
            co_return statusMap(true, false, QStringLiteral("process_stopped"), Json::object(),
                Json { { "connected", false }, { "api_available", false }, { "error", "底层进程未运行" },
                    { "last_check", json::str(json::isoLocal(m_clock.now())) } });
        }
        (void)co_await m_service.invokeAction(ActionMethod::getIsRunning, std::nullopt, kStatusProbeTimeout);
        m_isRunning = true;
        m_status = ServiceStatus::running;
        // Fetched after the last co_await, so the reference is not held across a suspension during
        // which the configuration could change.
        const AppConfigModel &config = m_config.config();
        // Ports that are not configured are reported as 0 and a missing controller as an empty
        // string, so the keys are present whenever the core runs.
        const Json ports { { "mixed", config.mixedPort.value_or(0) }, { "http", config.port.value_or(0) },
            { "socks", config.socksPort.value_or(0) },
            { "external_controller", json::str(config.externalController.value_or(QString())) } };
        co_return statusMap(true, true, QStringLiteral("running"), ports,
            Json { { "connected", true }, { "api_available", true },
                { "last_check", json::str(json::isoLocal(m_clock.now())) } });
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        m_logger.error(QStringLiteral("获取服务状态信息失败: %1").arg(text));
        // Built by hand because statusMap would report the stored errorMessage, while this map has
        // to carry the text of the exception just caught. The stored one is left unchanged.
        co_return Json { { "isInitialized", false }, { "isRunning", false }, { "isTunMode", false },
            { "currentMode", json::str(m_currentMode) }, { "platform", json::str(kPlatform) }, { "status", "error" },
            { "errorMessage", json::str(text) }, { "ports", Json::object() },
            { "connection",
                { { "connected", false }, { "api_available", false }, { "error", json::str(text) },
                    { "last_check", json::str(json::isoLocal(m_clock.now())) } } } };
    }
}

void ClashManager::clearStatusCache() { m_logger.info(QStringLiteral("状态缓存已清除，下次检查将强制重新获取")); }
