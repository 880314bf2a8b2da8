#pragma once

#include "app/base/log_sink.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>

#include <chrono>
#include <vector>

class Clock;

// Finds free local TCP ports for the core's HTTP, SOCKS and mixed listeners before the core is
// configured. A port is probed by listening on it on 127.0.0.1 for a moment; each answer is
// remembered for two seconds so that the overlapping searches of the start-up port set-up do
// not probe the same port again and again.
class PortUtils
{
public:
    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;
    // getAvailablePorts always looks for this many.
    static constexpr int kWantedPorts = 3;
    static constexpr std::chrono::milliseconds kCacheLifetime { 2000 };
    static constexpr std::chrono::milliseconds kProbeTimeout { 500 };

    PortUtils(LogSink &logger, Clock &clock);
    static PortUtils &getInstance();

    // True when the port cannot be used: invalid, occupied, or the probe failed.
    QCoro::Task<bool> isPortOccupied(int port);
    // The lowest free port of [start, end], or -1.
    QCoro::Task<int> getAvailablePort(int start, int end);
    // Up to three free ports of [start, endPort], ascending; with `sequential` three neighbours.
    QCoro::Task<std::vector<int>> getAvailablePorts(int start, int endPort, bool sequential);

    [[nodiscard]] static int _normalizePort(int port);

private:
    enum class ProbeOutcome { free, occupied };
    // Answers from a cache entry younger than the lifetime; drops an older one.
    [[nodiscard]] bool cached(QHash<int, QDateTime> &cache, int port, const QDateTime &now);
    QCoro::Task<ProbeOutcome> probe(int port);

    LogSink &m_logger;
    Clock &m_clock;
    QHash<int, QDateTime> m_freePorts;
    QHash<int, QDateTime> m_occupiedPorts;
};
