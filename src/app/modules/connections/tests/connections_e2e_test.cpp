// The connections tab of the whole program, in-process, against the development core: a
// connection made through the mixed port shows up from the core's pushed event, and closing
// it on the screen ends the relay at the core.

#include "account_harness.h"
#include "account_sandbox_process.h"
#include "app/modules/connections/controllers/connections_controller.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/controller_registry.h"
#include "proxy_tunnel.h"
#include "sandboxed_program.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
TEST(ConnectionsInProcess, AConnectionThroughTheMixedPortAppearsAndClosesAtTheCore)
{
    SandboxedProgram started;
    ASSERT_NO_FATAL_FAILURE(started.start());
    Program &program = started.program;
    ProgramSession &session = *started.session;
    QQuickWindow *window = session.window;
    const auto item = [&](const char *name) { return session.item(name); };

    // Sign in and start the proxy.
    DashboardController *dashboard = session.signIn();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(session.startProxy(*dashboard)) << session.story(*dashboard);
    const int mixedPort = program.config.config().mixedPort.value_or(0);
    ASSERT_GT(mixedPort, 0);

    // The connections tab, empty while nothing goes through the proxy.
    quick::click(*window, item("homeTab1"));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("connectionsTab")); }));
    auto *connections = program.application->ui().controllers().find<ConnectionsController>();
    ASSERT_NE(connections, nullptr);
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("connectionsEmptyText")); }, 10000));
    EXPECT_EQ(quick::textOf(item("connectionsEmptyText")), QStringLiteral("当前没有活跃连接"));

    // A tunnel through the mixed port to a loopback echo server, opened while another tab is
    // shown (no refresh runs then): the core's pushed event alone brings it in.
    const auto refreshes = [&] {
        return std::count_if(program.logger.history(LogType::app).begin(), program.logger.history(LogType::app).end(),
            [](const LogEntry &entry) { return entry.message.startsWith(QStringLiteral("刷新连接成功")); });
    };
    quick::click(*window, item("homeTab0"));
    ASSERT_TRUE(quick::waitUntil([&] { return !item("connectionsTab"); }));
    const auto refreshesBefore = refreshes();
    EchoServer echo;
    QTcpSocket client;
    ASSERT_TRUE(openTunnel(client, static_cast<quint16>(mixedPort), echo.port()));
    ASSERT_TRUE(echoesThrough(client, QByteArray("hello")));
    ASSERT_TRUE(quick::waitUntil([&] { return connections->connectionCount() == 1; }, 15000));
    EXPECT_EQ(refreshes(), refreshesBefore);
    quick::click(*window, item("homeTab1"));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("connectionCard0")); }, 15000));
    QQuickItem *card = item("connectionCard0");
    EXPECT_EQ(quick::textOf(quick::find(card, QStringLiteral("connectionRow_目标地址"))),
        QStringLiteral("127.0.0.1:%1").arg(echo.port()));
    EXPECT_EQ(connections->connectionCount(), 1);

    // "关闭连接", confirmed in its dialog: the core ends the relay and the client sees it.
    bool clientClosed = false;
    QObject::connect(&client, &QTcpSocket::disconnected, [&clientClosed] { clientClosed = true; });
    ASSERT_TRUE(quick::settled(*window));
    quick::click(*window, quick::find(card, QStringLiteral("closeConnectionButton")));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("closeConnectionDialogConfirm")); }));
    quick::click(*window, item("closeConnectionDialogConfirm"));
    ASSERT_TRUE(quick::waitUntil([&] { return clientClosed; }, 15000)) << "the relay still stands";
    EXPECT_TRUE(quick::waitUntil(
        [&] { return quick::textOf(item("notificationMessage")) == QStringLiteral("已关闭连接"); }, 15000));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("connectionsEmptyText")); }, 10000));
    EXPECT_TRUE(program.logged(QStringLiteral("已开始监听连接事件")));

    program.application->initializer().requestExit();
    ASSERT_TRUE(quick::waitUntil([&] { return !program.exits.empty(); }, 30000));
}
} // namespace
