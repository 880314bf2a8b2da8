/*
 * Tests the service that launches the core, waits for it to connect back over a loopback socket
 * and matches its replies to requests. The first fixture runs real development cores: waits take
 * real time, while "now" is frozen so that the rate limit is under the test's control. What
 * happened is read from three places: the service's log, the core's own log of arriving requests,
 * and the stream of published messages. The second fixture puts every wait on a manual clock, to
 * reach time-outs and overlaps between start, shutdown and reset at exact moments. Cores are
 * expected to be gone after a shutdown, and several tests check the process list for that.
 */
#include "corelink_fixture.h"

#include "app/core/clash_service.h"
#include "app/core/path_manager.h"
#include "app/utils/process_manager.h"
#include "test_core_defaults.h"

#include "manual_clock.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corelinktest;
using namespace std::chrono_literals;

namespace
{
// Real waits, but "now" only moves when the test says so: the rate limit is decided by
// the test, not by how fast the machine is.
class FrozenNowClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return m_now; }
    // Passes to the system clock, so time-outs really elapse. Moving "now" with advance does not
    // wake anything that sleeps here.
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { return Clock::system().sleep(duration); }
    void advance(std::chrono::milliseconds step) { m_now = m_now.addMSecs(step.count()); }

private:
    // A fixed starting point; the tests depend only on differences from it.
    QDateTime m_now = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
};

// A loopback peer for the core's proxy relays: it sends back whatever it receives.
class EchoServer
{
public:
    EchoServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is also the context object, so the handler disappears together with
                // the socket it captures.
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
                // The loop takes no ownership of the sockets, so each one deletes itself once its
                // peer has gone; otherwise they would pile up until the server is destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// Port 0 leaves the choice to the system. A test passes a number only when it needs to know the
// port beforehand, as the one for a failed bind does.
ClashServiceOptions devcoreOptions(quint16 port = 0)
{
    ClashServiceOptions options;
    options.coreExecutablePath = devcorePath();
    options.listenPort = port;
    options.peers = ClashServiceOptions::Peers::coreProcessOnly; // as the program does
    return options;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The update request the core manager sends, with one node on a loopback server.
QString updateRequest(quint16 mixedPort, quint16 nodePort)
{
    Json document = Json::object();
    document["mode"] = "rule";
    document["mixed-port"] = mixedPort;
    // The name 节点A has to be the same here, in the group's member list and in the selected map,
    // because the proxy is found by its name.
    document["proxies"] = Json::array({ Json { { "name", "节点A" }, { "type", "ss" }, { "server", "127.0.0.1" },
        { "port", nodePort }, { "cipher", "aes-128-gcm" }, { "password", "x" } } });
    document["proxy-groups"]
        = Json::array({ Json { { "name", "Proxy" }, { "type", "select" }, { "proxies", { "节点A", "DIRECT" } } } });
    Json params = Json::object();
    params["is-patch"] = false;
    params["selected-map"] = Json { { "Proxy", "节点A" } };
    params["test-url"] = json::str(testCoreDefaults().latencyTestUrl);
    params["override-dns"] = false;
    Json request = Json::object();
    request["profile-id"] = "kelmar";
    request["config"] = document;
    request["params"] = params;
    return json::dump(request);
}

// One service with its process manager and a real core on demand. SetUp starts no core, so a test
// can look at the state before the launch or set environment variables for the core first.
class ClashServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_paths.initialize();
        // The paths are initialised before this line because the process manager is given a file
        // inside the pid directory.
        m_processes = std::make_unique<ProcessManager>(m_logger, pidFile(), m_control);
        // The service binds its server socket during construction, so the port is known before any
        // core exists.
        m_service = std::make_unique<ClashService>(m_logger, m_paths, *m_processes, m_clock, devcoreOptions());
        // Everything the service publishes is collected, replies and events alike. Tests clear the
        // list when they want to look only at what comes next.
        QObject::connect(m_service.get(), &ClashService::messageReceived,
            [this](const Json &message) { m_messages.push_back(message); });
        // Counts the calls of the exit handler, which is meant for exits nobody asked for.
        m_service->setOnProcessExit([this] { ++m_unexpectedExits; });
    }
    void TearDown() override
    {
        // Some tests shut down by themselves, so this happens only when there is still something
        // to end.
        if (m_service->isInitialized()) {
            runTask(m_service->shutdown());
        }
        // The service holds a reference to the process manager and must therefore go first.
        m_service.reset();
        m_processes.reset();
    }

    [[nodiscard]] QString pidFile() const { return m_paths.pidPath() + QStringLiteral("/libclash-helper.exe.pid"); }
    [[nodiscard]] QString home() const { return m_paths.mihomoPath(); }
    [[nodiscard]] QString coreLogDirectory() const { return m_paths.logPath() + QStringLiteral("/ffi"); }
    // The lines of the core's own log that record a request of `method` arriving.
    [[nodiscard]] QStringList requestsOnWire(const QString &method) const
    {
        QStringList lines;
        // The log is read afresh on each call, so a test can poll this method while waiting for a
        // request to arrive.
        const auto all
            = QString::fromUtf8(readFile(coreLogDirectory() + QStringLiteral("/devcore.log"))).split(QLatin1Char('\n'));
        for (const QString &line : all) {
            // The spaces around the pattern keep one method name from matching another that starts
            // the same way.
            if (line.contains(QStringLiteral("<- %1 ").arg(method))) {
                // Keeps everything from the fifth space-separated field on, which is the request's
                // id: "x y <- getTraffic abc" gives "abc".
                lines.append(line.section(QLatin1Char(' '), 4));
            }
        }
        return lines;
    }
    [[nodiscard]] int messagesOf(const char *method) const
    {
        // Messages without a "method" count as having an empty one, so they are passed over and do
        // not cause an error.
        return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(),
            [method](const Json &message) { return message.value("method", "") == method; }));
    }
    void startCore()
    {
        ASSERT_TRUE(runTask(m_service->startup(home(), 3))) << "the development core starts and initialises";
    }

    // The directory comes first because the paths are built from it. As the first member it is
    // also the last one destroyed.
    QTemporaryDir m_dir;
    AppLogger m_logger;
    PathManager m_paths { m_dir.path() };
    FrozenNowClock m_clock;
    // Shared with the process manager, so that a test can read afterwards which kills by name were
    // requested.
    std::shared_ptr<ScopedProcessControl> m_control = std::make_shared<ScopedProcessControl>();
    std::unique_ptr<ProcessManager> m_processes;
    std::unique_ptr<ClashService> m_service;
    std::vector<Json> m_messages;
    int m_unexpectedExits = 0;
};

TEST_F(ClashServiceTest, StartupLaunchesTheCoreWithItsCommandLineAndShutdownEndsIt)
{
    const auto port = m_service->serverPort();
    ASSERT_TRUE(port) << "bound at construction";
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("服务器Socket绑定成功，使用端口: %1").arg(*port)));
    EXPECT_FALSE(m_service->isInitialized());
    EXPECT_FALSE(runTask(m_service->isCoreRunning()));

    startCore();
    EXPECT_TRUE(m_service->isInitialized());
    EXPECT_TRUE(runTask(m_service->isCoreRunning()));
    const auto pid = m_processes->childPid();
    ASSERT_TRUE(pid);
    // The pid file holds just the number, without a line feed; any extra byte would fail the
    // comparison.
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(*pid));
    // The first argument is the program itself and is skipped. What remains is the port to connect
    // back to, the log directory as an absolute path, and the log level.
    EXPECT_EQ(processArguments(*pid).mid(1),
        (QStringList { QString::number(*port), QDir(coreLogDirectory()).absolutePath(), QStringLiteral("3") }));
    EXPECT_EQ(requestsOnWire(QStringLiteral("initClash")).size(), 1);
    EXPECT_EQ(requestsOnWire(QStringLiteral("getIsRunning")).size(), 1) << "the start probe";
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("Clash核心初始化结果: true")));
    EXPECT_TRUE(runTask(m_service->getIsInit()));

    // Already up: a second start-up only asks.
    m_clock.advance(1s);
    // The clock was moved by a second so that a status query of this start-up is not caught by the
    // limit of one per second. The unchanged pid below shows that no second core was launched.
    EXPECT_TRUE(runTask(m_service->startup(home(), 3)));
    EXPECT_EQ(m_processes->childPid(), pid);

    runTask(m_service->shutdown());
    EXPECT_FALSE(m_service->isInitialized());
    EXPECT_EQ(requestsOnWire(QStringLiteral("shutdown")).size(), 1);
    EXPECT_FALSE(QFile::exists(pidFile()));
    // The pid was copied before the shutdown, because the process manager no longer knows it. The
    // process may need a moment to disappear, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !processAlive(*pid); }));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("ClashService 已关闭，所有状态已重置")));
    EXPECT_EQ(m_unexpectedExits, 0) << "a core that ends when asked exits with code 0";
    EXPECT_EQ(m_service->serverPort(), port) << "the server stays bound";
    // The error is made by the service itself: its id is empty because no request was sent.
    EXPECT_EQ(runTask(m_service->invokeAction(ActionMethod::getTraffic)),
        ActionResult::error(ActionMethod::getTraffic, QStringLiteral("ClashService 未初始化"), QString()));

    // The service can be started again after a shutdown. The new core gets the same port since the
    // server socket was never closed.
    startCore();
    EXPECT_EQ(processArguments(*m_processes->childPid()).value(1), QString::number(*port))
        << "a later start reuses the port";
}

TEST_F(ClashServiceTest, OverlappingStartupsShareOneStartAndOneCore)
{
    std::optional<bool> first;
    std::optional<bool> second;
    // Both start-ups are under way before either has a result. The tasks are kept in variables
    // while their results are written to the optionals.
    auto one = storeResult(m_service->startup(home(), 3), &first);
    auto other = storeResult(m_service->startup(home(), 3), &second);
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 30000));
    EXPECT_TRUE(*first);
    EXPECT_EQ(*first, *second);
    const auto pid = m_processes->childPid();
    ASSERT_TRUE(pid);
    // Comparing the whole list rules out a second core that was launched and then forgotten.
    EXPECT_EQ(coresOfThisTest(), std::vector<qint64> { *pid });
    // One initialisation request for two callers shows that the second waited for the first and
    // did not repeat its steps.
    EXPECT_EQ(requestsOnWire(QStringLiteral("initClash")).size(), 1);
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("ClashService正在启动，等待这次启动的结果")));
}

TEST_F(ClashServiceTest, ShutdownStopsTheCoreOfTheProcessTableWhenTheChannelNeverInitialised)
{
    // Launched, but the start-up that launched it never got as far as the channel.
    const QVariantMap started = runTask(
        m_processes->start({ QStringLiteral("1"), coreLogDirectory(), QStringLiteral("3") }, devcorePath(), {}));
    // The process manager launched this core directly, with a port argument that is not the
    // service's. The core runs, but it never connects to the channel.
    ASSERT_TRUE(started.value(QStringLiteral("success")).toBool())
        << started.value(QStringLiteral("error")).toString().toStdString();
    ASSERT_FALSE(m_service->isInitialized());
    ASSERT_EQ(coresOfThisTest().size(), 1U);

    // Without a channel there is no way to ask the core to end, so the shutdown has to find it
    // through the process manager.
    runTask(m_service->shutdown());
    EXPECT_TRUE(waitUntil([] { return coresOfThisTest().empty(); }));
    EXPECT_FALSE(m_processes->childPid());
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("ClashService 未初始化，停止进程表中的 Clash Core 进程")));
}

TEST_F(ClashServiceTest, ActionsRelaysTrafficAndConnectionEvents)
{
    startCore();
    EchoServer echo;
    const quint16 mixedPort = freePort();
    // The order matters from here on: the configuration names the port and the proxies, then the
    // listener opens that port, and only then can a proxy be selected and used. An empty string
    // means success.
    EXPECT_EQ(runTask(m_service->updateConfig(updateRequest(mixedPort, echo.port()))), QString());
    EXPECT_EQ(runTask(m_service->getProfile(QStringLiteral("kelmar"))).isEmpty(), false);
    EXPECT_TRUE(runTask(m_service->startListener()));
    EXPECT_EQ(runTask(m_service->changeProxy(QStringLiteral("GLOBAL"), QStringLiteral("节点A"))), QString());
    // 节点B is not in the configuration, so the reply must be a message and not the empty string of
    // a success.
    EXPECT_FALSE(runTask(m_service->changeProxy(QStringLiteral("Proxy"), QStringLiteral("节点B"))).isEmpty());
    EXPECT_TRUE(runTask(m_service->forceGc()));

    const Json delay
        = json::parse(runTask(m_service->asyncTestDelay(QStringLiteral("节点A"), testCoreDefaults().latencyTestUrl)));
    ASSERT_TRUE(delay["value"].is_number_integer());
    EXPECT_GE(delay["value"].get<int>(), 1);
    // Counts the requests that reached the core: one call must not turn into several measurements.
    ASSERT_EQ(requestsOnWire(QStringLiteral("asyncTestDelay")).size(), 1);

    // One relay through each protocol of the mixed port.
    struct Handshake {
        const char *name;
        QByteArray request;
        QByteArray reply;
    };
    const QByteArray target = "127.0.0.1:" + QByteArray::number(echo.port());
    // The length is given because the literal contains zero bytes, which would otherwise end it
    // early. The echo server's port follows with its high byte first: port 8080, 0x1f90, would add
    // 1f and then 90.
    QByteArray socks("\x05\x01\x00\x05\x01\x00\x01\x7f\x00\x00\x01", 11);
    socks.append(char(echo.port() >> 8)).append(char(echo.port() & 0xff));
    const std::vector<Handshake> handshakes {
        { "HTTP CONNECT", "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n",
            "HTTP/1.1 200 Connection established\r\n\r\n" },
        { "SOCKS5", socks, QByteArray("\x05\x00\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) },
    };
    // Each round opens one relay, sends data through it, closes it from the service's side and
    // resets the counters, so that the next round starts from the same state.
    for (const auto &handshake : handshakes) {
        // Cleared before connecting, so the first message collected afterwards belongs to this
        // connection.
        m_messages.clear();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, mixedPort);
        ASSERT_TRUE(client.waitForConnected(5000)) << handshake.name;
        client.write(handshake.request);
        QByteArray received;
        // The reply can arrive in pieces, so each poll adds what is there. The wait ends on the
        // size and the comparison after it checks the content, which makes a wrong reply fail with
        // both texts shown.
        ASSERT_TRUE(waitUntil([&] { return (received += client.readAll()).size() >= handshake.reply.size(); }))
            << handshake.name;
        EXPECT_EQ(received, handshake.reply) << handshake.name;
        // Five bytes for "ping " and three for each of the two Chinese characters make 11 in
        // UTF-8. The traffic totals below are checked against that number in both directions.
        client.write("ping 你好");
        received.clear();
        ASSERT_TRUE(waitUntil([&] { return (received += client.readAll()) == QByteArray("ping 你好"); }))
            << handshake.name;

        ASSERT_TRUE(waitUntil([&] { return messagesOf("message") >= 1; })) << handshake.name;
        const Json &opened = m_messages.front();
        ASSERT_EQ(opened["data"]["type"], "request") << handshake.name;
        // The id is copied here because the list may grow while the next task runs the event loop,
        // and a reference into it would then no longer be valid.
        const QString id = json::qstr(opened["data"]["data"]["id"].get<std::string>());
        const Json listed = json::parse(runTask(m_service->getConnections()));
        // Exactly one entry: this relay is listed, and the one of the round before has gone.
        ASSERT_EQ(listed["connections"].size(), 1u) << handshake.name;
        EXPECT_EQ(json::qstr(listed["connections"][0]["id"].get<std::string>()), id);
        // The port is text in the connection's metadata, so the number is converted before
        // comparing.
        EXPECT_EQ(listed["connections"][0]["metadata"]["destinationPort"], std::to_string(echo.port()));

        const Json totals = json::parse(runTask(m_service->getTotalTraffic()));
        EXPECT_GE(totals["up"].get<qint64>(), 11) << handshake.name;
        EXPECT_GE(totals["down"].get<qint64>(), 11) << handshake.name;
        // The connection is closed by its id through the core, while the client does nothing. Both
        // the "close" event and the end of the client's socket have to follow from that.
        EXPECT_TRUE(runTask(m_service->closeConnection(id))) << handshake.name;
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(m_messages.begin(), m_messages.end(),
                [](const Json &message) { return message["data"].value("type", "") == "close"; });
        })) << handshake.name;
        EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; })) << handshake.name;
        // Without this reset the first round's bytes alone would satisfy the check of the totals
        // in the second.
        EXPECT_TRUE(runTask(m_service->resetTraffic()));
        EXPECT_EQ(json::parse(runTask(m_service->getTotalTraffic())), (Json { { "up", 0 }, { "down", 0 } }));
    }

    // Nothing leaves the machine: a destination off loopback is refused without a look-up.
    QTcpSocket outside;
    outside.connectToHost(QHostAddress::LocalHost, mixedPort);
    ASSERT_TRUE(outside.waitForConnected(5000));
    outside.write("CONNECT example.invalid:80 HTTP/1.1\r\n\r\n");
    QByteArray refused;
    // Only the start of the answer is compared, since the status is what counts here.
    EXPECT_TRUE(waitUntil([&] { return (refused += outside.readAll()).startsWith("HTTP/1.1 403"); }));

    const Json rates = json::parse(runTask(m_service->getTraffic()));
    EXPECT_TRUE(rates["up"].is_number_integer() && rates["down"].is_number_integer());
    EXPECT_TRUE(runTask(m_service->closeConnections()));
    EXPECT_TRUE(runTask(m_service->stopListener()));
}

TEST_F(ClashServiceTest, FramesSplitCoalescedOrGarbledByTheCore)
{
    // A kind of damage and the comma-separated list of actions whose replies it applies to.
    struct Row {
        const char *fault;
        const char *actions;
    };
    for (const Row &row : { Row { "coalesce", "getTraffic,getTotalTraffic" }, Row { "split", "changeProxy" },
             Row { "garble", "getTraffic" } }) {
        SCOPED_TRACE(row.fault);
        EnvGuard env;
        // Set before the core starts, because a child process gets its environment when it is
        // launched.
        env.set("DEVCORE_FRAME_FAULT", row.fault).set("DEVCORE_FRAME_FAULT_ACTIONS", row.actions);
        startCore();
        const QString fault = QString::fromLatin1(row.fault);
        if (fault == QStringLiteral("coalesce")) {
            // Two replies in one chunk, the second without its line feed: both arrive.
            std::optional<QString> traffic;
            std::optional<QString> total;
            // Both requests must be on their way before the test waits, or the core would have no
            // two replies to put together.
            auto first = storeResult(m_service->getTraffic(), &traffic);
            auto second = storeResult(m_service->getTotalTraffic(), &total);
            ASSERT_TRUE(waitUntil([&] { return traffic && total; }));
            EXPECT_TRUE(json::parse(*traffic).contains("up")) << traffic->toStdString();
            EXPECT_TRUE(json::parse(*total).contains("down")) << total->toStdString();
            // An empty buffer shows that the last reply was taken as complete and not kept waiting
            // for a line feed.
            EXPECT_EQ(m_service->channel().receiveBufferSize(), 0);
        } else if (fault == QStringLiteral("split")) {
            // Cut inside the first character of the reply, 50 ms apart.
            EXPECT_EQ(runTask(m_service->changeProxy(QStringLiteral("GLOBAL"), QStringLiteral("节点A"))),
                QStringLiteral("配置尚未加载"));
            // The text above matched exactly, so the bytes were joined before they were decoded;
            // decoding the pieces separately would have spoiled the first character. Nothing of
            // them stays behind.
            EXPECT_EQ(m_service->channel().receiveBufferSize(), 0);
        } else {
            // A reply that cannot be read matches no request, so the caller sees a time-out and
            // not a parsing error. The short limit keeps the real wait to half a second.
            const ActionResult result = runTask(m_service->invokeAction(ActionMethod::getTraffic, std::nullopt, 500ms));
            EXPECT_EQ(result.dataAsText(), QStringLiteral(R"({"success":false,"error":"请求超时"})"));
            EXPECT_TRUE(runTask(m_service->forceGc())) << "the channel goes on after a garbled frame";
        }
        // The core is ended in each round so that the next one starts with its own fault settings.
        runTask(m_service->shutdown());
    }
}

TEST_F(ClashServiceTest, IdenticalConcurrentRequestsShareOneMessageOnTheWire)
{
    startCore();
    std::optional<ActionResult> first;
    std::optional<ActionResult> second;
    // The second call is made before the event loop has run, so the first is certainly still
    // unanswered.
    auto a = storeResult(m_service->invokeAction(ActionMethod::getTraffic), &first);
    auto b = storeResult(m_service->invokeAction(ActionMethod::getTraffic), &second);
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(*first, *second);
    EXPECT_FALSE(first->id.isEmpty());
    EXPECT_TRUE(first->data && first->data->contains("up"));
    // The core saw one request, and it carried the id that both callers got back.
    EXPECT_EQ(requestsOnWire(QStringLiteral("getTraffic")), QStringList { first->id });
    EXPECT_EQ(messagesOf("getTraffic"), 1);

    // Different data is a different request.
    std::optional<ActionResult> one;
    std::optional<ActionResult> other;
    auto c = storeResult(m_service->invokeAction(ActionMethod::closeConnection, QStringLiteral("a")), &one);
    auto d = storeResult(m_service->invokeAction(ActionMethod::closeConnection, QStringLiteral("b")), &other);
    ASSERT_TRUE(waitUntil([&] { return one && other; }));
    // The action is the same in both calls, so only the data tells them apart. The ids "a" and "b"
    // are made up; the test looks at the requests and not at whether anything was closed.
    EXPECT_NE(one->id, other->id);
    EXPECT_EQ(requestsOnWire(QStringLiteral("closeConnection")).size(), 2);
}

TEST_F(ClashServiceTest, StatusQueriesAreLimitedToOnePerSecond)
{
    startCore(); // its start probe sent getIsRunning "now"
    // "Now" has not moved since the start probe, so no time has passed for the limit however long
    // the start really took.
    const ActionResult limited = runTask(m_service->invokeAction(ActionMethod::getIsRunning));
    EXPECT_EQ(limited, ActionResult::error(ActionMethod::getIsRunning, QStringLiteral("请求频率过高"), QString()));

    m_clock.advance(999ms);
    // At 999 ms the request is still refused, and an empty id means it was not sent. One more
    // millisecond makes the full second and lets it through. The refusals in between do not
    // restart the interval, or this would fail.
    EXPECT_EQ(runTask(m_service->invokeAction(ActionMethod::getIsRunning)).id, QString());
    m_clock.advance(1ms);
    const ActionResult answered = runTask(m_service->invokeAction(ActionMethod::getIsRunning));
    EXPECT_FALSE(answered.id.isEmpty());
    EXPECT_EQ(answered.data, Json(false)) << "listeners not started";
    // The request that was just answered starts a new interval, so the next one is refused at
    // once.
    EXPECT_EQ(runTask(m_service->invokeAction(ActionMethod::getIsRunning)).dataAsText(),
        QStringLiteral(R"({"success":false,"error":"请求频率过高"})"));
    EXPECT_EQ(requestsOnWire(QStringLiteral("getIsRunning")).size(), 2) << "the probe and one more";
    // Other actions are not limited.
    EXPECT_FALSE(runTask(m_service->invokeAction(ActionMethod::forceGc)).id.isEmpty());
    EXPECT_FALSE(runTask(m_service->invokeAction(ActionMethod::forceGc)).id.isEmpty());
}

TEST_F(ClashServiceTest, ActionsBeforeTheCoreStartsAreRefused)
{
    // The mix includes the rate-limited status query, which must report the missing start and not
    // the limit.
    for (const ActionMethod method : { ActionMethod::getTraffic, ActionMethod::startListener,
             ActionMethod::updateConfig, ActionMethod::getIsRunning, ActionMethod::getProxies }) {
        EXPECT_EQ(runTask(m_service->invokeAction(method, QStringLiteral("x"))),
            ActionResult::error(method, QStringLiteral("ClashService 未初始化"), QString()))
            << actionMethodText(method).toStdString();
    }
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("尝试自动重新连接...")))
        << "getProxies schedules a reconnect of the server socket";
    EXPECT_FALSE(m_processes->childPid()) << "no core is started by a refused action";
}

TEST_F(ClashServiceTest, UnansweredRequestsTimeOutAndLateRepliesAreOnlyPublished)
{
    EnvGuard env;
    // The core receives these two actions but does not reply. The start-up must still succeed, so
    // it cannot depend on an answer to getIsInit.
    env.set("DEVCORE_SILENT_ACTIONS", "getIsInit,getTraffic").set("DEVCORE_REPLY_DELAY_MS", "0");
    startCore();
    const ActionResult timedOut = runTask(m_service->invokeAction(ActionMethod::getTraffic, std::nullopt, 300ms));
    EXPECT_EQ(timedOut.dataAsText(), QStringLiteral(R"({"success":false,"error":"请求超时"})"));
    // The id separates this from a refusal, where nothing is sent and the id stays empty.
    EXPECT_FALSE(timedOut.id.isEmpty()) << "a time-out carries the request's id";

    const ActionResult notInit = runTask(m_service->invokeAction(ActionMethod::getIsInit, std::nullopt, 300ms));
    EXPECT_FALSE(notInit.data) << "no data, so it reads as false";
    EXPECT_FALSE(notInit.dataAsBool());
    // A request that timed out must also leave the table of pending ones, or its entry would stay
    // there for good.
    EXPECT_EQ(m_service->channel().pendingRequestCount(), 0u);
    runTask(m_service->shutdown());

    // A slow core: the reply comes after the time-out and only reaches the message stream.
    EnvGuard slow;
    slow.set("DEVCORE_SILENT_ACTIONS", "").set("DEVCORE_REPLY_DELAY_MS", "600");
    // A new core is needed because the running one would keep the environment it was launched
    // with.
    startCore();
    m_messages.clear();
    // The reply takes 600 ms and the caller waits for 200 ms, so the reply arrives about 400 ms
    // after the caller has given up.
    EXPECT_EQ(runTask(m_service->invokeAction(ActionMethod::forceGc, std::nullopt, 200ms)).dataAsText(),
        QStringLiteral(R"({"success":false,"error":"请求超时"})"));
    EXPECT_TRUE(waitUntil([&] { return messagesOf("forceGc") == 1; }));
    // The late reply finds no request to complete and does not bring one back.
    EXPECT_EQ(m_service->channel().pendingRequestCount(), 0u);
}

TEST_F(ClashServiceTest, AFourthConcurrentSendWaitsInTheQueueUntilOneOfThreeFinishes)
{
    // No core yet: the first send holds the write lock waiting for the connection.
    std::array<std::optional<QString>, 4> outcomes;
    // Declared after the outcomes, so the tasks are destroyed first and cannot write to an array
    // that no longer exists.
    std::vector<QCoro::Task<>> sends;
    // The ids q1 to q4 are chosen here so that the order can be read from the core's log later.
    for (int i = 0; i < 4; ++i) {
        const QString text = QStringLiteral(R"({"method":"getIsRunning","id":"q%1"})").arg(i + 1);
        sends.push_back(storeOutcome(m_service->sendMessage(text, QStringLiteral("test")), &outcomes[i]));
    }
    // Of four sends, three are admitted and one waits in the queue. Of the three, one has the
    // write lock and the other two wait for it.
    EXPECT_EQ(m_service->channel().inFlightSendCount(), 3);
    EXPECT_EQ(m_service->channel().queuedSendCount(), 1u);

    // The core connects back; the writes go out in the order they were asked for.
    const QStringList arguments { QString::number(*m_service->serverPort()), coreLogDirectory(), QStringLiteral("3") };
    // The core is launched past the service's own start-up, so no probe or initialisation request
    // mixes with the four.
    ASSERT_TRUE(runTask(m_processes->start(arguments, devcorePath(), {})).value(QStringLiteral("success")).toBool());
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o.has_value(); }); }));
    for (const auto &outcome : outcomes) {
        // An empty text means that the send succeeded; a failure would carry its message.
        EXPECT_EQ(*outcome, QString());
    }
    EXPECT_EQ(m_service->channel().queuedSendCount(), 0u);
    EXPECT_EQ(m_service->channel().inFlightSendCount(), 0);
    // All four arrive although "now" is frozen: the limit on status queries belongs to
    // invokeAction and does not apply to messages sent directly.
    ASSERT_TRUE(waitUntil([&] { return requestsOnWire(QStringLiteral("getIsRunning")).size() == 4; }));
    EXPECT_EQ(requestsOnWire(QStringLiteral("getIsRunning")),
        (QStringList { QStringLiteral("q1"), QStringLiteral("q2"), QStringLiteral("q3"), QStringLiteral("q4") }));
    EXPECT_TRUE(runTask(m_processes->stop()).value(QStringLiteral("success")).toBool());
}

TEST_F(ClashServiceTest, TheExitHandlerRunsOnceForAnUnexpectedExitAndNeverForCodeZero)
{
    for (const int code : { 1, 0 }) {
        SCOPED_TRACE(code);
        m_unexpectedExits = 0;
        EnvGuard env;
        // The core ends itself 1.5 seconds after its launch, which leaves time for the start-up to
        // finish first.
        env.set("DEVCORE_EXIT_AFTER_MS", "1500").set("DEVCORE_EXIT_CODE", QByteArray::number(code));
        startCore();
        const QString exitLine = QStringLiteral("libclash-helper进程退出，退出码: %1").arg(code);
        ASSERT_TRUE(waitUntil([&] { return hasLog(m_logger, exitLine); }));
        // Gives a second call of the handler the chance to happen, so that "once" is really
        // tested.
        spin(100);
        EXPECT_EQ(m_unexpectedExits, code == 0 ? 0 : 1);
        // The flag describes what was set up, not whether the core is alive. Code that needs to
        // know the latter has to ask isCoreRunning.
        EXPECT_TRUE(m_service->isInitialized()) << "an exit does not change the initialised flag";
        EXPECT_FALSE(runTask(m_service->isCoreRunning()));

        // The core is gone, so stopping it fails and the kill by name is tried.
        const int killsBefore = static_cast<int>(m_control->byNameKills().size());
        runTask(m_service->shutdown());
        EXPECT_EQ(m_control->byNameKills().size(), killsBefore + 1);
        EXPECT_FALSE(m_service->isInitialized());
        // The shutdown itself must not be counted as another unexpected exit.
        EXPECT_EQ(m_unexpectedExits, code == 0 ? 0 : 1);
    }
}

TEST_F(ClashServiceTest, AConnectionFromAnotherProgramIsRefused)
{
    startCore();
    QTcpSocket intruder;
    // Connects to the very port on which the service waits for its core. The options of this
    // fixture admit the core's process only, so the origin of the connection decides and not what
    // it sends.
    intruder.connectToHost(QHostAddress::LocalHost, *m_service->serverPort());
    ASSERT_TRUE(intruder.waitForConnected(5000));
    // A complete and well-formed reply line, so that it would have been published if anyone had
    // read it.
    intruder.write(R"({"method":"getTraffic","data":{"up":1},"id":"forged"})"
                   "\n");
    EXPECT_TRUE(waitUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("拒绝非核心进程的Socket连接")));
    EXPECT_EQ(messagesOf("getTraffic"), 0) << "nothing it sent was taken";
    EXPECT_TRUE(m_service->channel().isConnected()) << "the core's connection stays";
    EXPECT_TRUE(runTask(m_service->forceGc()));
    // Still only the core's connection: the refused one was not logged as a success and replaced
    // nothing.
    EXPECT_EQ(countLog(m_logger, QStringLiteral("客户端Socket连接成功")), 1);
}

TEST_F(ClashServiceTest, AResetConnectionIsReplacedWhenTheCoreConnectsAgain)
{
    startCore();
    EXPECT_EQ(countLog(m_logger, QStringLiteral("客户端Socket连接成功")), 1);
    m_service->resetConnection();
    // Checked before the event loop runs again, so the core has had no chance to reconnect yet.
    EXPECT_FALSE(m_service->channel().isConnected());
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("Socket连接已重置，等待重新连接")));
    // The next send waits for the core's new connection.
    EXPECT_TRUE(runTask(m_service->forceGc()));
    EXPECT_TRUE(m_service->channel().isConnected());
    // The second connection comes from the same core process, which connects again by itself; the
    // service was not restarted.
    EXPECT_EQ(countLog(m_logger, QStringLiteral("客户端Socket连接成功")), 2);
}

// Channel rules that need no core: a manual clock drives every wait.
class ClashServiceChannelTest : public ::testing::Test
{
protected:
    // The service is made inside each test, so it is destroyed before the fixture members it
    // refers to.
    std::unique_ptr<ClashService> makeService(quint16 port = 0)
    {
        return std::make_unique<ClashService>(m_logger, m_paths, m_processes, m_clock, devcoreOptions(port));
    }

    QTemporaryDir m_dir;
    AppLogger m_logger;
    PathManager m_paths { m_dir.path() };
    ManualClock m_clock;
    // Shares the manual clock with the service, so a single advance moves the waits of both.
    ProcessManager m_processes { m_logger, m_dir.filePath(QStringLiteral("core.pid")),
        std::make_shared<ScopedProcessControl>(), m_clock };
};

TEST_F(ClashServiceChannelTest, AForcedResetFailsTheSendsWaitingForTheWriteLock)
{
    auto service = makeService();
    std::optional<QString> holder;
    std::optional<QString> waiter;
    // No core will ever connect here. The first send takes the write lock and waits for a
    // connection, and the second waits for the lock.
    auto first = storeOutcome(service->sendMessage(QStringLiteral("{}"), QStringLiteral("first")), &holder);
    auto second = storeOutcome(service->sendMessage(QStringLiteral("{}"), QStringLiteral("second")), &waiter);
    EXPECT_FALSE(holder || waiter);

    service->forceResetConnection();
    // No event loop has run since the reset: the waiting send fails within the call itself.
    ASSERT_TRUE(waiter);
    EXPECT_EQ(*waiter, QStringLiteral("发送消息失败: Socket已重置"));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("Socket连接强制重置完成，等待重新连接")));
    // The holder of the lock is not cut off by the reset. It goes on waiting for a connection
    // until its own time-out of 2 seconds.
    EXPECT_FALSE(holder);

    m_clock.advance(2s);
    ASSERT_TRUE(holder);
    EXPECT_EQ(*holder, QStringLiteral("发送消息失败: 等待Socket连接超时"));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("发送消息失败 [调用者: first]: 等待Socket连接超时")));
    // The failed sends have both given back their places, so later ones are not held up.
    EXPECT_EQ(service->channel().inFlightSendCount(), 0);
}

// The launch waits for the system to report the child as started; the manual clock lets its
// time-out pass before that report arrives.
TEST_F(ClashServiceChannelTest, ALaunchThatOutlivesItsTimeOutStopsTheCoreItStarted)
{
    auto service = makeService();
    std::optional<bool> started;
    auto launch = storeResult(service->start(3), &started);
    ASSERT_FALSE(started) << "the launch is under way";
    // The clock moves without the event loop running, so the report that the child has started
    // cannot be delivered before the time-out.
    m_clock.advance(10s);
    ASSERT_TRUE(started);
    EXPECT_FALSE(*started);
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("启动Clash Core进程失败: 启动Clash Core进程超时")));

    // It completes late: the core it started does not stay.
    ASSERT_TRUE(waitUntil([&] { return hasLog(m_logger, QStringLiteral("超时启动的Clash Core进程已停止")); }));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("进程 libclash-helper.exe 启动成功")));
    EXPECT_TRUE(waitUntil([] { return coresOfThisTest().empty(); }));
    EXPECT_FALSE(m_processes.childPid());
    EXPECT_FALSE(QFile::exists(m_processes.pidFilePath()));
    EXPECT_FALSE(service->isInitialized());
}

// Gives the shutdown a value to return, so that storeResult can be used to see when it is done.
// The service is held by reference and has to outlive the task.
QCoro::Task<bool> shutdownOf(ClashService &service)
{
    co_await service.shutdown();
    co_return true;
}

// A second start joins the launch under way; the first gives up at its time-out. The core
// that launch brings up is the second start's, and stays.
TEST_F(ClashServiceChannelTest, ALateLaunchThatAnotherStartTookIsKept)
{
    auto service = makeService();
    std::optional<bool> first;
    std::optional<bool> second;
    auto abandoning = storeResult(service->start(3), &first);
    // The second start begins at 5 seconds and another 5 follow. The first is then at its limit of
    // 10 seconds, while the second has used only half of its own.
    m_clock.advance(5s);
    auto joining = storeResult(service->start(3), &second);
    m_clock.advance(5s);
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first) << "the first start's time-out passed";
    ASSERT_FALSE(second);

    // The rest of the start has waits on the manual clock as well, so each poll moves it a little
    // while the event loop handles the real process.
    ASSERT_TRUE(waitUntil([&] {
        if (!second) {
            m_clock.advance(100ms);
        }
        return second.has_value();
    }));
    EXPECT_TRUE(*second);
    EXPECT_TRUE(service->isInitialized());
    // The stop of an abandoned core would come with a delay, so the loop runs a little longer
    // before its absence is checked.
    spin(200);
    EXPECT_FALSE(hasLog(m_logger, QStringLiteral("超时启动的Clash Core进程已停止")));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("Clash Core进程在启动超时后才启动，已由另一次启动接管")));
    const auto pid = m_processes.childPid();
    ASSERT_TRUE(pid);
    EXPECT_EQ(coresOfThisTest(), std::vector<qint64> { *pid });

    std::optional<bool> closed;
    auto closing = storeResult(shutdownOf(*service), &closed);
    // The shutdown waits on the manual clock too and would never finish if nobody moved it.
    ASSERT_TRUE(waitUntil([&] {
        if (!closed) {
            m_clock.advance(100ms);
        }
        return closed.has_value();
    }));
    EXPECT_TRUE(waitUntil([] { return coresOfThisTest().empty(); }));
}

TEST_F(ClashServiceChannelTest, AShutdownDuringALaunchStopsTheCoreWhenTheLaunchCompletes)
{
    auto service = makeService();
    std::optional<bool> started;
    auto launch = storeResult(service->start(3), &started);
    ASSERT_FALSE(started);
    // The child has been launched but not yet reported as started, so there is no running core
    // that this shutdown could stop.
    runTask(service->shutdown());

    // The waiting start must end with false although the process came up, since a shutdown was
    // asked for in the meantime.
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    EXPECT_FALSE(*started);
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("进程 libclash-helper.exe 启动成功")));
    EXPECT_TRUE(waitUntil([] { return coresOfThisTest().empty(); }));
    EXPECT_FALSE(m_processes.childPid());
    EXPECT_FALSE(service->isInitialized());
}

TEST_F(ClashServiceChannelTest, ABindFailureIsRetriedThreeSecondsLater)
{
    QTcpServer blocker;
    // Takes a port and keeps it, so that the service made with the same number cannot bind.
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    const quint16 port = blocker.serverPort();
    auto service = makeService(port);
    EXPECT_FALSE(service->serverPort());
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("绑定服务器Socket失败: ")));
    // Preloading reports the missing socket as a plain failure, and the service object remains
    // usable for the retry.
    EXPECT_FALSE(runTask(service->preload()));
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("预加载ClashService失败: ")));

    blocker.close();
    // The retry was scheduled on the manual clock and runs inside this call, so its result can be
    // checked on the next lines without waiting.
    m_clock.advance(3s);
    EXPECT_TRUE(hasLog(m_logger, QStringLiteral("尝试重新初始化服务器Socket")));
    // The retry goes for the port that was asked for and does not fall back to another one.
    EXPECT_EQ(service->serverPort(), port);
    EXPECT_TRUE(runTask(service->preload()));
    EXPECT_TRUE(runTask(service->initialize()));
}
} // namespace
