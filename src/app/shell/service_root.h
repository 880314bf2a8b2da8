#pragma once

#include "app/adapter/node_adapter.h"
#include "app/base/single_instance.h"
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
#include "app/i18n/app_language.h"
#include "app/network/error_dialog_presenter.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_client.h"
#include "app/platform/engine_host.h"
#include "app/platform/system_tray_facility.h"
#include "app/routes/screen_services.h"
#include "app/services/api_service.h"
#include "app/utils/directory_opener.h"
#include "app/utils/port_utils.h"
#include "app/utils/process_manager.h"
#include "app/utils/proxy_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"
#include "packages/hostassist/host_assist.h"
#include "packages/hostassist/method_channel_host_assist.h"
#include "packages/proxy/method_channel_proxy.h"
#include "packages/window_ext/window_ext_manager.h"

#include <QString>

#include <functional>
#include <utility>

struct AppServices;

// The program's one composition root: it builds every process-wide service, hands each the
// services it needs, and is where each service's `getInstance` finds it. It is built just after
// the Qt application object and goes just before it, after the window and the screens; the
// exit paths' shutdown sequence has run by then, so tearing down releases memory and handles
// and stops nothing that still runs.
//
// Start-up order: the members below, top to bottom. It is the order in which the start-up
// sequence asks for its services (paths, logger, password manager, core channel, core manager,
// helper, configuration generator, window events, tray, system proxy, configuration), each
// service's own needs built just before it; then the services the screens use.
//
// Teardown order: the members bottom to top, the reverse of start-up. A service goes before
// every service it was given, so none outlives what it holds a reference to; the logger and the
// paths go last, after everything that logs.
class ServiceRoot
{
public:
    // Told of each service as it is built and as it goes, with its name; tests watch the order.
    using Observer = std::function<void(const char *service, bool built)>;

    explicit ServiceRoot(Observer observer = {});
    ServiceRoot(const ServiceRoot &) = delete;
    ServiceRoot &operator=(const ServiceRoot &) = delete;

    // What the start-up and shutdown sequences drive.
    [[nodiscard]] AppServices appServices();
    // What the screens are built over; the routes and the screens need only what they are handed.
    [[nodiscard]] ScreenServices screenServices();

    // One service, built in place, the one instance for as long as it lives.
    template <typename Service, typename Built = Service> class Held
    {
    public:
        template <typename... Arguments>
        explicit Held(const Observer &observer, const char *name, Arguments &&...arguments)
            : m_observer(observer)
            , m_name(name)
            , m_built(std::forward<Arguments>(arguments)...)
            , m_placed(m_built)
        {
            if (m_observer) {
                m_observer(m_name, true);
            }
        }
        ~Held()
        {
            if (m_observer) {
                m_observer(m_name, false);
            }
        }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

        [[nodiscard]] Built &operator*() { return m_built; }
        [[nodiscard]] Built *operator->() { return &m_built; }

    private:
        const Observer &m_observer;
        const char *m_name;
        Built m_built;
        typename SingleInstance<Service>::Placed m_placed;
    };

private:
    // The core and the channels' native ends, built from what the earlier members hold.
    static ClashServiceOptions coreChannelOptions();

    Observer m_observer;

    // Start-up order; teardown runs from the last member up.
    Held<PathManager> m_pathManager;
    Held<AppLogger> m_logger;
    // From here on a task nobody awaits reports its failure to the program's log, also one
    // started while the services below are built (the core channel's first bind). The logger
    // stops being that sink when it goes.
    struct ReportsDetachedFailures {
        explicit ReportsDetachedFailures(AppLogger &logger);
    } m_reportsDetachedFailures;
    Held<SharedPreferencesUtil> m_preferences;
    Held<PasswordManager> m_passwordManager;
    Held<ProcessManager> m_processManager;
    Held<ClashService> m_clashService;
    Held<AppConfigManager> m_appConfigManager;
    Held<ConfigGenerator> m_configGenerator;
    Held<NodeAdapter> m_nodeAdapter;
    Held<EngineHost> m_engineHost;
    Held<HostAssistPlatform, MethodChannelHostAssist> m_hostAssistChannel;
    Held<HostAssist> m_hostAssist;
    Held<ClashManager> m_clashManager;
    Held<HelperManager> m_helperManager;
    Held<WindowExtManager> m_windowExtChannel;
    Held<AppWindowExtManager> m_windowExtManager;
    Held<SystemTrayFacility> m_trayFacility;
    Held<TrayManagerWrapper> m_trayManager;
    Held<ProxyPlatform, MethodChannelProxy> m_proxyChannel;
    Held<ProxyManager> m_proxyManager;
    Held<ErrorDialogPresenter, LoggingErrorDialogPresenter> m_loggedErrors;
    Held<ErrorHandlerService> m_errorHandler;
    Held<HttpClient> m_httpClient;
    Held<ApiService> m_apiService;
    Held<ServiceTaskManager> m_taskManager;
    Held<LiveCoreManager> m_tasksCoreManager;
    Held<LiveCoreChannel> m_tasksCoreChannel;
    Held<LiveSystemProxy> m_tasksSystemProxy;
    Held<LiveAccount> m_tasksAccount;
    Held<TaskServices> m_taskServices;
    Held<PortUtils> m_portUtils;
    Held<UrlLauncher, DesktopUrlLauncher> m_urlLauncher;
    Held<DirectoryOpener, ProcessDirectoryOpener> m_directoryOpener;
    // Installs the translator of the stored or the system's language before any text is made.
    Held<AppLanguage> m_language;
};
