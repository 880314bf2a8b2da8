#pragma once

#include "app/adapter/node_adapter.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/core/config_generator.h"
#include "app/core/helper_manager.h"
#include "app/core/password_manager.h"
#include "app/core/path_manager.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/core/service_tasks/types/live_task_services.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/core/window_ext_manager.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_client.h"
#include "app/platform/linux/gsettings_system_proxy.h"
#include "app/platform/linux/xdg_autostart_entry.h"
#include "app/platform/proxy_channel.h"
#include "app/routes/router.h"
#include "app/routes/screen_services.h"
#include "app/services/api_service.h"
#include "app/shell/application.h"
#include "app/shell/dialog_error_presenter.h"
#include "app/shell/shell_ui.h"
#include "app/utils/port_utils.h"
#include "app/utils/process_manager.h"
#include "app/utils/proxy_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"
#include "engine/host.h"
#include "fake_tray_facility.h"
#include "packages/proxy/method_channel_proxy.h"
#include "packages/proxy/proxy_platform.h"
#include "packages/window_ext/window_ext_manager.h"
#include "quick_support.h"
#include "recording_directory_opener.h"
#include "recording_launcher.h"
#include "run_coro.h"
#include "test_core_defaults.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

// The native side of "proxy": these tests never change the machine's proxy setting.
class RecordingProxyPlatform final : public ProxyPlatform
{
public:
    QCoro::Task<std::optional<bool>> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<std::optional<bool>> stopProxy(std::optional<PreviousProxy>) override
    {
        ++stops;
        co_return true;
    }
    int stops = 0;
};

// The whole program in this process, on a private copy of the built program's bundle (with
// the development core), a private data directory, preference file and PID file. With
// `accountServers` (the sandbox) the screens get their back end too; with `realSystemProxy`
// the system proxy goes through the real "proxy" channel to the GNOME settings (keep them in a
// private keyfile, PrivateGSettings). `restart` builds a new program over the same files, as
// the next start of the program would find them. With `root` the program runs over that
// directory (which holds data/bundle already), for example a copy the built program runs from too.
struct Program {
    explicit Program(QStringList accountServers = {}, bool realSystemProxy = false, const QString &rootDir = {})
        : root(rootDir.isEmpty() ? dir.path() : rootDir)
        , useRealSystemProxy(realSystemProxy)
    {
        // Only what is installed with the program, not what a run by hand left beside it.
        if (rootDir.isEmpty()) {
            QDir().mkpath(file(QStringLiteral("data")));
            QProcess::execute(QStringLiteral("cp"),
                { QStringLiteral("-r"), QStringLiteral(KELMAR_APP_DIR "/data/bundle"),
                    file(QStringLiteral("data/bundle")) });
        }
        if (!accountServers.isEmpty()) {
            client = std::make_unique<HttpClient>(accountServers, preferences, errors, logger, Clock::system());
            api = std::make_unique<ApiService>(*client, preferences, config, logger);
            account = std::make_unique<LiveAccount>(*api);
            screens = std::make_unique<ScreenServices>(ScreenServices { logger, Clock::system(), paths, config,
                preferences, *api, service, manager, taskManager,
                TaskServices { liveCore, liveChannel, liveProxy, *account, config, Clock::system(), logger }, proxy,
                &ports, &errors, &links });
            screens->passwords = &passwords;
            screens->directories = &directories;
            screens->autostart = &autostart;
            screens->tray = &tray;
        }
        restart();
    }

    // A new program over the same data, preference and PID files.
    void restart()
    {
        application.reset();
        ApplicationOptions options;
        options.exit = [this](int code) { exits.push_back(code); };
        options.screens = screens.get();
        options.launch = launch;
        options.showFatalMessage = [this](const QString &, const QString &text, std::function<void()> closed) {
            fatalMessages.push_back(text);
            closed();
        };
        application = std::make_unique<Application>(AppServices { paths, logger, passwords, helper, service, generator,
                                                        manager, windowExt, tray, proxy, config },
            options);
        presenter = std::make_unique<DialogErrorPresenter>(application->ui().dialogs());
        errors.setPresenter(*presenter);
    }

    // Tests that start the proxy run side by side, and the welcome screen's port set-up keeps
    // the configured ports while they are free: without ports of their own, two programs
    // probing at the same moment both pick the defaults and one core cannot listen. Call
    // before the start; a configuration not stored yet then names three ports the system
    // handed out.
    void useOwnPorts()
    {
        if (QFile::exists(file(QStringLiteral("data/configs/app_config.json")))) {
            return;
        }
        std::vector<std::unique_ptr<QTcpServer>> held;
        Json ports = Json::object();
        for (const char *key : { "mixed-port", "port", "socks-port" }) {
            auto server = std::make_unique<QTcpServer>();
            server->listen(QHostAddress::LocalHost);
            ports[key] = server->serverPort();
            held.push_back(std::move(server));
        }
        // The data directory the path manager settles on: {root}/data.
        QDir().mkpath(file(QStringLiteral("data/configs")));
        QFile stored(file(QStringLiteral("data/configs/app_config.json")));
        if (stored.open(QIODevice::WriteOnly)) {
            stored.write(QByteArray::fromStdString(ports.dump()));
        }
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

    [[nodiscard]] QString file(const QString &name) const { return QDir(root).filePath(name); }

    QTemporaryDir dir;
    QString root;
    AppLogger logger { Clock::system() };
    PathManager paths { root };
    SharedPreferencesUtil preferences { file(QStringLiteral("prefs.ini")), std::make_unique<OwnerOnlyFileProtector>(),
        logger };
    PasswordManager passwords { preferences, logger };
    HelperManager helper { paths };
    ProcessManager processes { logger, file(QStringLiteral("core.pid")) };
    ClashService service { logger, paths, processes, Clock::system(),
        ClashServiceOptions { QString(), 0, ClashServiceOptions::Peers::coreProcessOnly } };
    AppConfigManager config { paths, logger, preferences, Clock::system() };
    ConfigGenerator generator { paths, logger, [this] { return std::optional(file(QStringLiteral("app-support"))); } };
    NodeAdapter adapter { logger };
    ClashManager manager { service, config, generator, adapter, paths, logger, Clock::system(), testCoreDefaults() };
    engine::Host host;
    WindowExtManager windowChannel { host.clientMessenger() };
    AppWindowExtManager windowExt { windowChannel };
    FakeTrayFacility trayFacility;
    TrayManagerWrapper tray { trayFacility, logger, paths };
    bool useRealSystemProxy;
    RecordingProxyPlatform proxyPlatform;
    GSettingsSystemProxy gsettings;
    ProxyChannel nativeProxy { host.nativeMessenger(), gsettings };
    MethodChannelProxy channelProxy { host.clientMessenger() };
    ProxyManager proxy { useRealSystemProxy ? static_cast<ProxyPlatform &>(channelProxy)
                                            : static_cast<ProxyPlatform &>(proxyPlatform),
        logger };
    LoggingErrorDialogPresenter logOnlyPresenter { logger };
    ErrorHandlerService errors { logOnlyPresenter, logger, Clock::system() };
    PortUtils ports { logger, Clock::system() };
    RecordingLauncher links;
    RecordingDirectoryOpener directories;
    // Never the user's own autostart directory.
    XdgAutostartEntry autostart { file(QStringLiteral("autostart")), file(QStringLiteral("kelmar")) };
    ServiceTaskManager taskManager { logger, Clock::system() };
    LiveCoreManager liveCore { manager };
    LiveCoreChannel liveChannel { service };
    LiveSystemProxy liveProxy { proxy };
    std::unique_ptr<HttpClient> client;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<LiveAccount> account;
    std::unique_ptr<ScreenServices> screens;
    // The command line of the next start (restart).
    LaunchArguments launch;
    std::vector<int> exits;
    // The messages of starts that could not go on, each dismissed at once.
    std::vector<QString> fatalMessages;
    std::unique_ptr<DialogErrorPresenter> presenter;
    std::unique_ptr<Application> application;
};
