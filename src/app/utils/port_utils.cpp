#include "port_utils.h"

#include "app/base/async.h"
#include "app/base/clock.h"
#include "app/base/single_instance.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>

#include <algorithm>
#include <utility>

namespace
{
QString joined(const std::vector<int> &ports)
{
    QStringList texts;
    for (int port : ports) {
        texts.append(QString::number(port));
    }
    return texts.join(QStringLiteral(", "));
}
} // namespace

PortUtils::PortUtils(LogSink &logger, Clock &clock)
    : m_logger(logger)
    , m_clock(clock)
{
}

PortUtils &PortUtils::getInstance() { return SingleInstance<PortUtils>::get(); }

// Out-of-range input moves to the nearest valid port: 0 becomes 1 and 70000 becomes 65535.
int PortUtils::_normalizePort(int port) { return std::clamp(port, kMinPort, kMaxPort); }

bool PortUtils::cached(QHash<int, QDateTime> &cache, int port, const QDateTime &now)
{
    const auto it = cache.constFind(port);
    if (it == cache.constEnd()) {
        return false;
    }
    // With a lifetime of 2000 ms, an entry aged 1999 ms still answers and one aged 2000 ms is
    // erased, so the caller goes on to a new probe.
    if (it.value().msecsTo(now) < kCacheLifetime.count()) {
        return true;
    }
    cache.erase(it);
    return false;
}

QCoro::Task<PortUtils::ProbeOutcome> PortUtils::probe(int port)
{
    // Listening on loopback is answered by the system at once; the limit guards the rare
    // stack that stalls, which then counts as occupied.
    QTcpServer server;
    const bool listening = server.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    // The port is released at once so that its later user can bind it. The answer is therefore a
    // snapshot, not a reservation.
    server.close();
    co_return listening ? ProbeOutcome::free : ProbeOutcome::occupied;
}

QCoro::Task<bool> PortUtils::isPortOccupied(int port)
{
    if (port < kMinPort || port > kMaxPort) {
        m_logger.warning(QStringLiteral("端口 %1 不是有效的端口号 (1-65535)").arg(port));
        co_return true;
    }
    const QDateTime started = m_clock.now();
    if (cached(m_freePorts, port, started)) {
        co_return false;
    }
    if (cached(m_occupiedPorts, port, started)) {
        co_return true;
    }
    try {
        m_logger.info(QStringLiteral("使用SOCKSet方式检查端口 %1 是否被占用").arg(port));
        const std::optional<ProbeOutcome> outcome = co_await async::withTimeout(probe(port), kProbeTimeout, m_clock);
        if (!outcome) {
            m_logger.warning(QStringLiteral("检查端口 %1 时超时，假定被占用").arg(port));
            m_occupiedPorts.insert(port, started);
            co_return true;
        }
        if (*outcome == ProbeOutcome::free) {
            m_logger.info(QStringLiteral("端口 %1 未被占用").arg(port));
            m_freePorts.insert(port, started);
            co_return false;
        }
        m_logger.info(QStringLiteral("端口 %1 已被占用").arg(port));
        m_occupiedPorts.insert(port, started);
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("检查端口 %1 时发生错误").arg(port), QString::fromUtf8(error.what()));
        co_return true;
    }
}

QCoro::Task<int> PortUtils::getAvailablePort(int start, int end)
{
    try {
        int first = _normalizePort(start);
        int last = _normalizePort(end);
        if (first > last) {
            std::swap(first, last);
        }
        m_logger.info(QStringLiteral("查找可用端口，范围 %1-%2").arg(first).arg(last));
        for (int port = first; port <= last; ++port) {
            const bool occupied = co_await isPortOccupied(port);
            if (!occupied) {
                m_logger.info(QStringLiteral("找到可用端口: %1").arg(port));
                co_return port;
            }
        }
        m_logger.warning(QStringLiteral("所有端口都被占用"));
        co_return -1;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("查找可用端口时出错"), QString::fromUtf8(error.what()));
        co_return -1;
    }
}

QCoro::Task<std::vector<int>> PortUtils::getAvailablePorts(int start, int endPort, bool sequential)
{
    std::vector<int> found;
    try {
        const int first = std::min(_normalizePort(start), _normalizePort(endPort));
        const int last = std::max(_normalizePort(start), _normalizePort(endPort));
        m_logger.info((sequential ? QStringLiteral("查找 %1 个连续可用端口，范围 %2-%3")
                                  : QStringLiteral("查找 %1 个可用端口，范围 %2-%3"))
                          .arg(kWantedPorts)
                          .arg(first)
                          .arg(last));
        if (sequential) {
            // The window moves by one port; the caches answer the ports it shares with the last one.
            for (int i = first; i + kWantedPorts - 1 <= last; ++i) {
                bool allFree = true;
                for (int offset = 0; offset < kWantedPorts; ++offset) {
                    const bool occupied = co_await isPortOccupied(i + offset);
                    if (occupied) {
                        allFree = false;
                        break;
                    }
                }
                if (allFree) {
                    for (int offset = 0; offset < kWantedPorts; ++offset) {
                        found.push_back(i + offset);
                    }
                    m_logger.info(QStringLiteral("找到 %1 个连续可用端口，从 %2 开始").arg(kWantedPorts).arg(i));
                    break;
                }
            }
        } else {
            for (int port = first; port <= last && static_cast<int>(found.size()) < kWantedPorts; ++port) {
                const bool occupied = co_await isPortOccupied(port);
                if (!occupied) {
                    found.push_back(port);
                    m_logger.info(QStringLiteral("找到可用端口 #%1: %2").arg(found.size()).arg(port));
                }
            }
        }
        if (static_cast<int>(found.size()) == kWantedPorts) {
            m_logger.info(QStringLiteral("成功找到 %1 个可用端口: ").arg(kWantedPorts) + joined(found));
        } else {
            m_logger.warning(
                QStringLiteral("无法找到 %1 个可用端口，仅找到 %2 个").arg(kWantedPorts).arg(found.size()));
        }
        co_return found;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("查找多个可用端口时出错"), QString::fromUtf8(error.what()));
        co_return found;
    }
}
