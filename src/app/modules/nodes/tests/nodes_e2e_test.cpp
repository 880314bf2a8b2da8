// The nodes screen end to end: the account sandbox's nodes, latency tests through the
// development core, and a selection that switches the running core.
#include "account_harness.h"
#include "account_sandbox_process.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/modules/nodes/controllers/nodes_controller.h"
#include "app/routes/controller_registry.h"
#include "sandboxed_program.h"

#include <gtest/gtest.h>

namespace
{
// The program started against the sandbox and signed in, on its dashboard.
class NodesInProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(started.start());
        session = &*started.session;
        window = session->window;
        dashboard = session->signIn();
        ASSERT_NE(dashboard, nullptr);
    }
    void TearDown() override
    {
        program.application->initializer().requestExit();
        ASSERT_TRUE(quick::waitUntil([&] { return !program.exits.empty(); }, 30000));
    }

    SandboxedProgram started;
    Program &program = started.program;
    ProgramSession *session = nullptr;
    QQuickWindow *window = nullptr;
    ControllerRegistry &controllers = program.application->ui().controllers();
    DashboardController *dashboard = nullptr;
};

TEST_F(NodesInProcess, LatencyTestsMeasureTheSandboxNodesAndASelectionSwitchesTheRunningCore)
{
    const auto item = [&](const char *name) { return session->item(name); };
    const auto reaches = [&](const QString &route) { return session->reaches(route); };
    ASSERT_TRUE(session->startProxy(*dashboard)) << session->story(*dashboard);
    ASSERT_TRUE(quick::waitUntil([&] { return !dashboard->isStarting(); }, 20000));

    // The node row of the dashboard opens the list.
    dashboard->showProxyNodeList();
    ASSERT_TRUE(reaches(QStringLiteral("/nodes")));
    ASSERT_TRUE(quick::settled(*window));
    auto *nodes = controllers.find<NodesController>();
    ASSERT_NE(nodes, nullptr);
    ASSERT_TRUE(quick::waitUntil([&] { return !nodes->initialising() && nodes->nodes()->count() == 9; }, 20000));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("testAllButton")); }, 5000));

    quick::click(*window, item("testAllButton"));
    const auto measuredAll = [&] {
        for (const NodeModel &node : nodes->nodeList()) {
            if (!nodes->latency(*node.id)) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(quick::waitUntil(measuredAll, 60000));
    for (const NodeModel &node : nodes->nodeList()) {
        SCOPED_TRACE(node.name->toStdString());
        if (node.name->contains(QStringLiteral("端口已关闭"))) {
            EXPECT_EQ(nodes->latency(*node.id), -1);
        } else {
            EXPECT_GT(nodes->latency(*node.id).value_or(-1), 0);
        }
    }

    // Picking a node closes the screen and switches the running core's group to it.
    const NodeModel &picked = nodes->nodeList().at(1);
    nodes->selectNode(1);
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    EXPECT_EQ(dashboard->selectedNodeName(), *picked.name);
    EXPECT_EQ(program.config.getSelectedNodeName(), *picked.name);
    const QString switched = QStringLiteral("已切换Clash代理: Proxy -> ") + *picked.name;
    EXPECT_TRUE(quick::waitUntil(
        [&] {
            for (const LogEntry &entry : program.logger.history(LogType::app)) {
                if (entry.message == switched) {
                    return true;
                }
            }
            return false;
        },
        15000));
}

// A pick while the proxy is off: the core has no configuration to switch yet, which is no
// reason to fail; the screens go on, and the next start uses the pick.
TEST_F(NodesInProcess, APickWhileTheProxyIsOffIsKeptAndTheScreensGoOn)
{
    dashboard->showProxyNodeList();
    ASSERT_TRUE(session->reaches(QStringLiteral("/nodes")));
    auto *nodes = controllers.find<NodesController>();
    ASSERT_NE(nodes, nullptr);
    ASSERT_TRUE(quick::waitUntil([&] { return !nodes->initialising() && nodes->nodes()->count() == 9; }, 20000));
    ASSERT_TRUE(quick::settled(*window));
    const QString picked = *nodes->nodeList().at(0).name;
    quick::click(*window, session->item("nodeCardFace")->parentItem());
    ASSERT_TRUE(session->reaches(QStringLiteral("/home")));
    EXPECT_EQ(dashboard->selectedNodeName(), picked);
    ASSERT_TRUE(quick::settled(*window));
    // The home screen's tabs are built anew on each switch: the dashboard with its node row
    // goes and comes back.
    const char *shownByTab[] = { "dashboardTab", "connectionsTab", "settingsTab" };
    for (int tab : { 2, 1, 0, 2, 0 }) {
        QQuickItem *button = session->item(QStringLiteral("homeTab%1").arg(tab).toUtf8().constData());
        ASSERT_NE(button, nullptr);
        quick::click(*window, button);
        ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(session->item(shownByTab[tab])); }, 5000)) << tab;
        ASSERT_TRUE(quick::settled(*window));
    }
    ASSERT_TRUE(session->startProxy(*dashboard)) << session->story(*dashboard);
    EXPECT_EQ(program.config.getSelectedNodeName(), picked);
}
} // namespace
