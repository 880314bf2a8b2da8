// One invokeAction round trip through the whole core channel (request key and id, write lock,
// framing, the development core's parse and reply, the receive path, the pending slot), next
// to a raw loopback echo of a line of the same size through the same kind of socket and wait,
// measured in the same run. The echo peer is a plain blocking thread: the floor any channel
// over loopback pays.

#include "app/core/app_logger.h"
#include "app/core/clash_service.h"
#include "app/core/path_manager.h"
#include "app/utils/process_manager.h"

#include <QCoreApplication>
#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QCoroTask>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace
{
ClashServiceOptions devcoreOptions()
{
    ClashServiceOptions options;
    options.coreExecutablePath = QStringLiteral(KELMAR_DEVCORE_PATH);
    options.peers = ClashServiceOptions::Peers::coreProcessOnly;
    return options;
}

struct CoreChannel {
    QTemporaryDir dir;
    AppLogger logger;
    PathManager paths { dir.path() };
    ProcessManager processes { logger, dir.filePath(QStringLiteral("core.pid")) };
    std::unique_ptr<ClashService> service;
    bool ready = false;

    CoreChannel()
    {
        paths.initialize();
        service = std::make_unique<ClashService>(logger, paths, processes, Clock::system(), devcoreOptions());
        ready = QCoro::waitFor(service->startup(paths.mihomoPath(), 3));
    }
    ~CoreChannel() { QCoro::waitFor(service->shutdown()); }
};

// A blocking echo peer on its own thread.
class EchoPeer
{
public:
    EchoPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            const int on = 1;
            ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            char buffer[4096];
            ssize_t count = 0;
            while ((count = ::read(peer, buffer, sizeof buffer)) > 0) {
                if (::write(peer, buffer, static_cast<size_t>(count)) != count) {
                    break;
                }
            }
            ::close(peer);
        });
    }
    ~EchoPeer()
    {
        m_thread.join();
        ::close(m_listener);
    }
    [[nodiscard]] quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

QCoro::Task<QByteArray> echoOnce(QTcpSocket *socket, QByteArray line)
{
    socket->write(line);
    socket->flush();
    QByteArray received;
    while (!received.endsWith('\n')) {
        co_await qCoro(socket).waitForReadyRead(std::chrono::seconds(5));
        received += socket->readAll();
    }
    co_return received;
}

std::unique_ptr<CoreChannel> channel;

void BM_InvokeActionRoundTrip(benchmark::State &state)
{
    if (!channel) {
        channel = std::make_unique<CoreChannel>();
    }
    if (!channel->ready) {
        state.SkipWithError("the development core did not start");
        return;
    }
    for (auto _ : state) {
        const ActionResult result = QCoro::waitFor(channel->service->invokeAction(ActionMethod::getTotalTraffic));
        benchmark::DoNotOptimize(result);
        if (!result.data || !result.data->contains("up")) {
            state.SkipWithError("unexpected reply");
            break;
        }
    }
}

void BM_RawLoopbackEchoRoundTrip(benchmark::State &state)
{
    EchoPeer peer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, peer.port());
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no echo peer");
        return;
    }
    // The size of a getTotalTraffic request with its id.
    const QByteArray line = R"({"method":"getTotalTraffic","id":"0b0c9a34-5a8e-4f0e-9d2b-6f8a3e1c2d4b"})"
                            "\n";
    for (auto _ : state) {
        const QByteArray echoed = QCoro::waitFor(echoOnce(&socket, line));
        benchmark::DoNotOptimize(echoed);
    }
    socket.disconnectFromHost();
}

// The same request written raw to a development core of its own: what the core side costs,
// so that the client channel's share of the round trip can be told apart.
void BM_RawCoreRoundTrip(benchmark::State &state)
{
    QTemporaryDir dir;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QProcess core;
    core.start(
        QStringLiteral(KELMAR_DEVCORE_PATH), { QString::number(server.serverPort()), dir.path(), QStringLiteral("3") });
    if (!core.waitForStarted() || !server.waitForNewConnection(10000)) {
        state.SkipWithError("the development core did not connect");
        return;
    }
    QTcpSocket *socket = server.nextPendingConnection();
    const QByteArray init = QByteArray(R"({"method":"initClash","data":")") + dir.path().toUtf8()
        + R"(","id":"i"})"
          "\n";
    benchmark::DoNotOptimize(QCoro::waitFor(echoOnce(socket, init)));
    const QByteArray line = R"({"method":"getTotalTraffic","id":"0b0c9a34-5a8e-4f0e-9d2b-6f8a3e1c2d4b"})"
                            "\n";
    for (auto _ : state) {
        const QByteArray reply = QCoro::waitFor(echoOnce(socket, line));
        benchmark::DoNotOptimize(reply);
    }
    core.terminate();
    core.waitForFinished();
}

BENCHMARK(BM_RawLoopbackEchoRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCoreRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvokeActionRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    channel.reset();
    benchmark::Shutdown();
    return 0;
}
