#include "app/core/app_logger.h"
#include "app/utils/port_utils.h"
#include "manual_clock.h"
#include "run_coro.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace std::chrono_literals;

// Holds a real listener on 127.0.0.1, as another program would.
std::unique_ptr<QTcpServer> occupy(int port)
{
    // The port stays taken for as long as the returned pointer lives; null means that it could not
    // be bound.
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port))) {
        return nullptr;
    }
    return server;
}

// The first port of `count` neighbours that are free on this machine right now.
int freeBlock(int count, int from = 20000)
{
    // Moves on by whole blocks: for six ports it tries 20000 to 20005, then 20006 to 20011.
    for (int base = from; base + count < 60000; base += count) {
        bool free = true;
        for (int port = base; port < base + count && free; ++port) {
            // The listener is a temporary that closes at the end of this statement, so probing
            // does not keep the port.
            free = occupy(port) != nullptr;
        }
        if (free) {
            return base;
        }
    }
    return -1;
}

// gtest builds a new fixture for each test, so no test counts another's log lines. The clock and
// logger stand before the port utility because it is constructed from them.
struct PortFixture : ::testing::Test {
    [[nodiscard]] int probes(int port) const
    {
        // Compared with the whole logged message, so rewording it there would turn the counts to
        // 0.
        const QString line = QStringLiteral("使用SOCKSet方式检查端口 %1 是否被占用").arg(port);
        int count = 0;
        for (const auto &entry : logger.history(LogType::app)) {
            count += entry.message == line ? 1 : 0;
        }
        return count;
    }
    bool occupied(int port) { return runTask(ports.isPortOccupied(port)); }

    ManualClock clock;
    AppLogger logger { clock };
    PortUtils ports { logger, clock };
};

TEST_F(PortFixture, InvalidPortsAreOccupiedWithoutAProbe)
{
    // 0 and 65536 lie just outside the valid range of 1 to 65535.
    for (int port : { 0, 65536, -5 }) {
        EXPECT_TRUE(occupied(port)) << port;
        EXPECT_EQ(probes(port), 0) << port;
    }
    EXPECT_EQ(PortUtils::_normalizePort(0), 1);
    EXPECT_EQ(PortUtils::_normalizePort(70000), 65535);
    EXPECT_EQ(PortUtils::_normalizePort(8080), 8080);
}

TEST_F(PortFixture, AFreePortIsProbedOnceWithinTwoSecondsAndAgainAfter)
{
    const int port = freeBlock(1);
    ASSERT_GT(port, 0);
    EXPECT_FALSE(occupied(port));
    clock.advance(1999ms);
    EXPECT_FALSE(occupied(port));
    EXPECT_EQ(probes(port), 1);
    // Now 2000 ms after the first probe, the answer has expired. The cached read at 1999 ms did
    // not renew it, or it would be only 1 ms old here.
    clock.advance(1ms);
    EXPECT_FALSE(occupied(port));
    EXPECT_EQ(probes(port), 2);
}

TEST_F(PortFixture, AnOccupiedPortStaysOccupiedForTwoSecondsAfterItIsFreed)
{
    const int port = freeBlock(1);
    ASSERT_GT(port, 0);
    auto holder = occupy(port);
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(occupied(port));
    // Closes the listener, so from here only the cache can still call the port occupied.
    holder.reset();
    clock.advance(1500ms);
    EXPECT_TRUE(occupied(port)) << "the cached answer";
    EXPECT_EQ(probes(port), 1);
    clock.advance(500ms);
    EXPECT_FALSE(occupied(port));
    EXPECT_EQ(probes(port), 2);
}

TEST_F(PortFixture, NoFreePortInTheRangeAnswersMinusOne)
{
    auto holder = occupy(65535); // may fail when another program holds it: taken either way
    EXPECT_EQ(runTask(ports.getAvailablePort(65535, 65535)), -1);
    EXPECT_EQ(runTask(ports.getAvailablePort(70000, 65535)), -1) << "normalised to 65535";
}

TEST_F(PortFixture, SearchesSkipTakenPortsSequentiallyOrNot)
{
    const int base = freeBlock(6);
    ASSERT_GT(base, 0);
    auto holder = occupy(base + 1);
    ASSERT_NE(holder, nullptr);
    // Three ports in a row are wanted: the windows starting at base and base + 1 both contain the
    // taken port, so the first that fits starts at base + 2.
    EXPECT_EQ(
        runTask(ports.getAvailablePorts(base, base + 5, true)), (std::vector<int> { base + 2, base + 3, base + 4 }));
    // The window moved by one port at a time, yet the caches kept every port at one probe.
    for (int port = base; port <= base + 4; ++port) {
        EXPECT_EQ(probes(port), 1) << port;
    }
    // Without the need for a row, the taken port is simply passed over and the three lowest free
    // ones are returned.
    EXPECT_EQ(runTask(ports.getAvailablePorts(base, base + 5, false)), (std::vector<int> { base, base + 2, base + 3 }));
    EXPECT_EQ(runTask(ports.getAvailablePort(base + 1, base)), base) << "ends swapped";

    // Too small a range answers what it found, with the warning.
    EXPECT_EQ(runTask(ports.getAvailablePorts(base, base + 2, true)), std::vector<int> {});
    // The same range with its ends swapped still answers in ascending order, and gives the two
    // free ports where the sequential search gave none.
    EXPECT_EQ(runTask(ports.getAvailablePorts(base + 2, base, false)), (std::vector<int> { base, base + 2 }));
    bool warned = false;
    for (const auto &entry : logger.history(LogType::app)) {
        warned = warned || entry.message == QStringLiteral("无法找到 3 个可用端口，仅找到 2 个");
    }
    EXPECT_TRUE(warned);
}
} // namespace
