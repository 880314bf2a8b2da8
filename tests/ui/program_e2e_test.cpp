#include "app/adapter/node_adapter.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/core/config_generator.h"
#include "app/core/helper_manager.h"
#include "app/core/password_manager.h"
#include "app/core/path_manager.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/core/window_ext_manager.h"
#include "app/routes/router.h"
#include "app/shell/application.h"
#include "app/shell/shell_ui.h"
#include "app/utils/process_manager.h"
#include "app/utils/proxy_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "engine/host.h"
#include "fake_tray_facility.h"
#include "packages/proxy/proxy_platform.h"
#include "packages/window_ext/window_ext_manager.h"
#include "quick_support.h"
#include "run_coro.h"
#include "test_core_defaults.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The native side of "proxy": this test never changes the machine's proxy setting.
class RecordingProxyPlatform final : public ProxyPlatform
{
public:
    QCoro::Task<std::optional<bool>> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<std::optional<bool>> stopProxy() override
    {
        ++stops;
        co_return true;
    }
    int stops = 0;
};

// The whole program in this process, on a private copy of the built program's bundle (with
// the development core), a private data directory, preference file and PID file.
struct Program {
    Program()
    {
        QProcess::execute(QStringLiteral("cp"),
            { QStringLiteral("-r"), QStringLiteral(KELMAR_APP_DIR "/data"), dir.filePath(QStringLiteral("data")) });
    }

    [[nodiscard]] bool logged(const QString &message) const
    {
        for (const auto &entry : logger.history(LogType::app)) {
            if (entry.message.startsWith(message)) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir dir;
    AppLogger logger { Clock::system() };
    PathManager paths { dir.path() };
    SharedPreferencesUtil preferences { dir.filePath(QStringLiteral("prefs.ini")),
        std::make_unique<OwnerOnlyFileProtector>(), &logger };
    PasswordManager passwords { preferences, logger };
    HelperManager helper { paths };
    ProcessManager processes { logger, dir.filePath(QStringLiteral("core.pid")) };
    ClashService service { logger, paths, processes, Clock::system(),
        ClashServiceOptions { QString(), 0, ClashServiceOptions::Peers::coreProcessOnly } };
    AppConfigManager config { paths, logger, preferences, Clock::system() };
    ConfigGenerator generator { paths, logger,
        [this] { return std::optional(dir.filePath(QStringLiteral("app-support"))); } };
    NodeAdapter adapter { logger };
    ClashManager manager { service, config, generator, adapter, paths, logger, Clock::system(), testCoreDefaults() };
    engine::Host host;
    WindowExtManager windowChannel { host.clientMessenger() };
    AppWindowExtManager windowExt { windowChannel };
    FakeTrayFacility trayFacility;
    TrayManagerWrapper tray { trayFacility, logger, paths };
    RecordingProxyPlatform proxyPlatform;
    ProxyManager proxy { proxyPlatform, logger };
    std::vector<int> exits;
    Application application { AppServices { paths, logger, passwords, helper, service, generator, manager, windowExt,
                                  tray, proxy, config },
        ApplicationOptions { [this](int code) { exits.push_back(code); }, nullptr } };
};

TEST(ProgramInProcess, FromWelcomeToHomeThenHiddenToTheTrayAndEndedFromIt)
{
    Program program;
    runTask(program.application.start());

    QQuickWindow *window = program.application.ui().window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(500, 920));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(program.application.ui().router().currentRoute(), QStringLiteral("/welcome"));
    ASSERT_TRUE(program.service.isInitialized()) << "the development core started with the program";
    EXPECT_TRUE(runTask(program.service.isCoreRunning()));

    // The tray is set up with the program's icon, tooltip and two-entry menu.
    EXPECT_EQ(program.trayFacility.toolTip, QStringLiteral("Tarvo"));
    EXPECT_TRUE(program.trayFacility.icon.endsWith(QStringLiteral("data/bundle/assets/icon/logo.ico")));
    ASSERT_EQ(program.trayFacility.menu.size(), 3U);
    EXPECT_EQ(program.trayFacility.menu[0].label, QStringLiteral("显示窗口"));
    EXPECT_TRUE(program.trayFacility.menu[1].separator);
    EXPECT_EQ(program.trayFacility.menu[2].label, QStringLiteral("退出"));
    const QStringList trayCalls = program.trayFacility.calls;
    EXPECT_TRUE(program.tray.initialize());
    EXPECT_EQ(program.trayFacility.calls, trayCalls) << "a second initialize leaves the tray alone";

    const auto item = [&](const char *name) { return quick::find(*window, QString::fromLatin1(name)); };
    // This program runs without the account service: the welcome screen's checks do not run
    // (the sign-in path is tested with the sandbox), so the test moves on to home itself.
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("welcomeSpinner")); }));
    ASSERT_TRUE(quick::settled(*window));
    ASSERT_TRUE(program.application.ui().router().replaceAll(Router::kHome));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::textOf(item("homeTitle")) == QStringLiteral("首页"); }));
    ASSERT_TRUE(quick::settled(*window));
    EXPECT_EQ(program.application.ui().router().stack(), QStringList { QStringLiteral("/home") });

    // Closing hides the window; the program and its core go on.
    quick::click(*window, item("closeButton"));
    ASSERT_TRUE(quick::waitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(runTask(program.service.isCoreRunning()));
    EXPECT_TRUE(program.exits.empty());

    // A left click on the tray icon brings it back; so does "显示窗口".
    program.trayFacility.leftClick();
    ASSERT_TRUE(quick::waitUntil([&] { return window->isVisible(); }));
    window->hide();
    program.trayFacility.choose(QStringLiteral("显示窗口"));
    ASSERT_TRUE(quick::waitUntil([&] { return window->isVisible(); }));
    program.trayFacility.rightClick();
    EXPECT_EQ(program.trayFacility.menuPopups, 1);

    // "退出" ends the program through the shutdown sequence: proxy cleared, core stopped, exit 0.
    program.trayFacility.choose(QStringLiteral("退出"));
    ASSERT_TRUE(quick::waitUntil([&] { return !program.exits.empty(); }, 20000));
    EXPECT_EQ(program.exits, std::vector<int> { 0 });
    EXPECT_EQ(program.proxyPlatform.stops, 1);
    EXPECT_FALSE(program.service.isInitialized());
    EXPECT_TRUE(program.logged(QStringLiteral("应用程序清理完成，准备退出")));
    EXPECT_TRUE(program.logged(QStringLiteral("从托盘菜单退出应用")));
}
} // namespace
