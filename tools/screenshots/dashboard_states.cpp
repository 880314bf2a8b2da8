// The dashboard in its states over scripted services.
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/i18n/app_language.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/modules/dashboard/controllers/security_trust_dialog.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "app/utils/security_helper.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "fake_dashboard_backend.h"
#include "fake_task_services.h"
#include "recording_launcher.h"
#include "screenshot_support.h"
#include "text_check.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

using namespace screenshots;

namespace
{
// The authentication before a start waits until the tool opens the gate, so that the starting
// state stays up for its picture.
class GatedAccount final : public AccountPort
{
public:
    // Empty lets the account answer at once. When set, each fetch waits until the tool completes
    // it.
    std::optional<Completion<bool>> gate;
    NodeModel node;
    QCoro::Task<std::variant<NodeModel, Json>> fetchAuthUser() override
    {
        if (gate) {
            // Waits on a copy because the tool resets the optional right after completing it,
            // which would destroy the object being awaited. Copies share one state, so completing
            // the original wakes this one.
            Completion<bool> waiting = *gate;
            (void)co_await waiting;
        }
        co_return std::variant<NodeModel, Json>(node);
    }
};

} // namespace

// The dashboard in each of its states, over a controller on scripted services: the start, the
// monitors and the dialogs run as they do in the program, and the core answers what the tool
// says.
bool dashboardStates(const QDir &out)
{
    FakeTaskWorld world;
    RecordingSystemProxy systemProxy;
    GatedAccount account;
    ServiceTaskManager tasks { world.logger, world.clock };
    FakeDashboardBackend backend;
    RecordingLauncher links;
    NodeModel tokyo;
    tokyo.id = 1;
    tokyo.name = QStringLiteral("日本 东京 01");
    // A node's name and the security products found are the subscription's and the system's.
    TextCheck::userData({ *tokyo.name, QStringLiteral("360安全软件") });
    world.configManager.setNodeList({ tokyo });
    account.node = tokyo;
    ShellUi ui(world.logger, world.clock);
    DashboardController *controller = nullptr;
    ui.controllers().lazyPut<DashboardController>([&]() -> DashboardController * {
        auto *created
            = new DashboardController(DashboardServices { backend, world.configManager, world.preferences, tasks,
                TaskServices {
                    world.core, world.channel, systemProxy, account, world.configManager, world.clock, world.logger },
                ui.dialogs(), ui.notifications(), ui.router(), world.logger, world.clock, links });
        SecurityHelper helper(world.logger, QString(), QStringLiteral("/opt/kelmar"), {});
        auto *trust = new SecurityTrustDialog(helper.getTrustDirectorySuggestions(), ui.notifications());
        created->adopt(nullptr, nullptr, trust);
        backend.trustDialog = trust;
        controller = created;
        return created;
    });
    QQuickWindow *window = showWindow(ui);
    if (!window) {
        return false;
    }
    Pictures shot(*window, out);
    // The manual clock moves in 100 ms steps; notifications from earlier steps run out.
    const auto run = [&](std::chrono::milliseconds duration) {
        for (std::chrono::milliseconds passed { 0 }; passed < duration; passed += std::chrono::milliseconds(100)) {
            QCoreApplication::processEvents();
            world.clock.advance(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
        }
    };
    const auto quiet = [&] { run(std::chrono::seconds(30)); };
    const auto answerTrust = [&](bool retry) {
        SecurityTrustDialog *trust = controller->trustDialog();
        trust->choose(trust->current().id, retry);
        settle();
        closeDialog(ui.dialogs());
        settle();
    };

    // Until the first start the core has not been set up.
    const Json runningStatus = backend.status;
    backend.status = Json { { "isInitialized", false } };
    ui.router().replaceAll(Router::kHome);
    settle();
    if (!controller) {
        return false;
    }
    run(std::chrono::seconds(1));
    UserModel user;
    user.account = QStringLiteral("demo@kelmar.invalid");
    user.expiredAt = QStringLiteral("2027-06-30 23:59:59");
    user.transferEnable = Json(qint64(100) << 30);
    user.u = Json(qint64(3) << 30);
    user.d = Json(qint64(21) << 30);
    backend.user = user;
    controller->fetchUserInfo();
    quiet();
    shot("dashboard-stopped-no-node");
    world.configManager.setSelectedNode(tokyo);
    controller->loadSelectedNode();
    shot("dashboard-stopped-node");

    // The core cannot be run: the trust dialog, without and then with detections; "重试" fails
    // again and the start ends.
    for (const auto &[name, detected] : { std::pair { "dashboard-security-dialog", QStringList() },
             std::pair { "dashboard-security-dialog-detected",
                 QStringList { QStringLiteral("Windows Defender"), QStringLiteral("360安全软件") } } }) {
        backend.accessible = { false, false };
        backend.detected = detected;
        controller->startProxy();
        run(std::chrono::milliseconds(500));
        shot(name);
        answerTrust(true);
        quiet();
    }

    // The core does not answer: the two kernel dialogs.
    backend.coreRunning = false;
    controller->startProxy();
    run(std::chrono::milliseconds(500));
    shot("dashboard-kernel-not-started");
    closeDialog(ui.dialogs());
    settle();
    backend.coreRunning = true;
    backend.probeThrows = true;
    controller->startProxy();
    run(std::chrono::milliseconds(500));
    shot("dashboard-kernel-connection-failed");
    closeDialog(ui.dialogs());
    settle();
    backend.probeThrows = false;
    quiet();

    backend.status = runningStatus;
    account.gate = Completion<bool>();
    controller->startProxy();
    run(std::chrono::milliseconds(500));
    shot("dashboard-starting");
    account.gate->complete(true);
    account.gate.reset();
    run(std::chrono::seconds(10));
    quiet();
    shot("dashboard-running-rule");
    scrollTo(*window, QStringLiteral("dashboardContent"), true);
    shot("dashboard-running-rule-controls");
    controller->setProxyMode(QStringLiteral("Global"));
    run(std::chrono::seconds(1));
    quiet();
    shot("dashboard-running-global-controls");

    // A minute of browsing: a quiet start, a page load's burst, a download that settles.
    for (int second = 0; second < 60; ++second) {
        const qint64 down = second < 8 ? 2048 * second
            : second < 14              ? (qint64(3) << 20) - (second - 8) * (qint64(300) << 10)
                                       : (qint64(900) << 10) + (second % 7) * (qint64(60) << 10);
        backend.traffic = Json { { "up", down / 12 + 512 * (second % 3) }, { "down", down } };
        run(std::chrono::seconds(1));
    }
    settle();
    shot("home-dashboard-graph");
    scrollTo(*window, QStringLiteral("dashboardContent"), false);

    controller->stopProxy();
    for (int step = 0; step < 100 && controller->isRunning(); ++step) {
        run(std::chrono::milliseconds(100));
    }
    shot("dashboard-stopping");
    quiet();

    // Every colour the status line takes, as the widget draws it: a gallery over sample texts,
    // drawn in the source language alone.
    if (language() && language()->active() != AppLanguage::kSimplified) {
        backend.trustDialog = nullptr;
        return shot.allWritten();
    }
    QQmlComponent sheet(&ui.engine());
    sheet.setData(R"qml(import QtQuick
import Kelmar.Dashboard
Rectangle {
    anchors.fill: parent
    color: "white"
    Column {
        x: 20; y: 20; spacing: 16
        ServiceStatusWidget { statusText: "运行中 - 端口: MIXED(7890)"; statusColor: "#6BCF7F"; detailText: " MIXED:7890" }
        ServiceStatusWidget { statusText: "服务重启中..."; statusColor: "#FFD93D" }
        ServiceStatusWidget { statusText: "服务未启动"; statusColor: "#FF6B6B" }
        ServiceStatusWidget { statusText: "获取状态失败"; statusColor: "#FF4757"; detailText: "socket closed" }
        ServiceStatusWidget { statusText: "检查服务状态中..."; statusColor: "#6B7280" }
        ServiceStatusWidget { statusText: "颜色无 # 前缀"; statusColor: "6BCF7F" }
    }
})qml",
        QUrl());
    auto *colours = qobject_cast<QQuickItem *>(sheet.create());
    if (colours) {
        colours->setParentItem(window->contentItem());
        colours->setZ(1000);
        shot("dashboard-status-colours");
        delete colours;
    } else {
        QTextStream(stderr) << sheet.errorString() << '\n';
        shot.failed();
    }
    backend.trustDialog = nullptr;
    return shot.allWritten();
}
