/*
 * Builds the process-wide services and lends them to the rest of the program. The constructor's
 * initializer list is the wiring: each service receives earlier members that are already built,
 * and a few settings are slipped in as arguments on the way. Afterwards appServices() and
 * screenServices() pack the same objects for two different users, so neither result may be used
 * once the root is gone.
 */
#include "service_root.h"

#include "app/base/async.h"
#include "app/base/clock.h"
#include "app/core/app_initializer.h"
#include "app/core/core_defaults_file.h"
#include "app/network/api_servers.h"
#include "app/platform/autostart_entry.h"

#include <QDir>

namespace
{
// Only joins the names: whether the file exists is left to the loader that receives the path. The
// asset directory is read during construction, so the path manager must be built before the first
// call.
QString installedFile(PathManager &paths, const QString &relativePath)
{
    return QDir(paths.assetDirectory()).filePath(relativePath);
}

// The process manager learns where the core lies now and, once the paths are set, where the
// data directory is: its PID file is keyed by it.
ProcessManager &locatedThrough(ProcessManager &processes, PathManager &paths)
{
    // The executable's path is read once, here, while the data directory is passed as a function
    // and read on demand. Calling basePath() at this point would freeze a value from before the
    // paths are set. The lambda refers to `paths`, which is declared before the process manager
    // and therefore outlives it.
    processes.setCoreExecutable(paths.getClashCorePath());
    processes.setDataDirectory([&paths] { return paths.basePath(); });
    // Returning the same object lets the call stand as a constructor argument, so the process
    // manager is configured before ClashService receives it.
    return processes;
}
} // namespace

// Static because it runs inside the initializer list, where later members do not exist yet. Only
// `peers` departs from the defaults.
ClashServiceOptions ServiceRoot::coreChannelOptions()
{
    ClashServiceOptions options;
    options.peers = ClashServiceOptions::Peers::coreProcessOnly;
    return options;
}

// Members are built in the order of their declaration, whatever the order written here, so a new
// service has to be placed in the header after everything it is given. `observer` is empty-handed
// after the first line: the others take m_observer, to which each Held keeps a reference. The
// names are kept as bare pointers, which is why they are literals or constants.
ServiceRoot::ServiceRoot(Observer observer)
    : m_observer(std::move(observer))
    , m_pathManager(m_observer, "PathManager")
    , m_logger(m_observer, "AppLogger")
    , m_reportsDetachedFailures(*m_logger)
    , m_preferences(m_observer, "SharedPreferencesUtil", QString(), nullptr, *m_logger)
    , m_passwordManager(m_observer, "PasswordManager", *m_preferences, *m_logger)
    , m_processManager(m_observer, "ProcessManager", *m_logger)
    , m_clashService(m_observer, "ClashService", *m_logger, *m_pathManager,
          locatedThrough(*m_processManager, *m_pathManager), Clock::system(), coreChannelOptions())
    , m_appConfigManager(m_observer, "AppConfigManager", *m_pathManager, *m_logger, *m_preferences, Clock::system())
    , m_configGenerator(m_observer, "ConfigGenerator", *m_pathManager, *m_logger)
    , m_nodeAdapter(m_observer, "NodeAdapter", *m_logger)
    , m_engineHost(m_observer, "EngineHost", *m_logger)
    , m_hostAssistChannel(m_observer, "MethodChannelHostAssist", m_engineHost->clientMessenger())
    , m_hostAssist(m_observer, "HostAssist", *m_hostAssistChannel, *m_logger)
    , m_clashManager(m_observer, "ClashManager", *m_clashService, *m_appConfigManager, *m_configGenerator,
          *m_nodeAdapter, *m_pathManager, *m_logger, Clock::system(),
          coredefaults::load(installedFile(*m_pathManager, coredefaults::relativePath()), *m_logger), &*m_hostAssist)
    , m_helperManager(m_observer, "HelperManager", *m_pathManager)
    , m_windowExtChannel(m_observer, "WindowExtManager", m_engineHost->clientMessenger())
    , m_windowExtManager(m_observer, "AppWindowExtManager", *m_windowExtChannel)
    , m_trayFacility(m_observer, kSystemTrayFacilityName)
    , m_trayManager(m_observer, "TrayManagerWrapper", *m_trayFacility, *m_logger, *m_pathManager)
    , m_proxyChannel(m_observer, "MethodChannelProxy", m_engineHost->clientMessenger())
    , m_proxyManager(m_observer, "ProxyManager", *m_proxyChannel, *m_logger)
    , m_loggedErrors(m_observer, "LoggingErrorDialogPresenter", *m_logger)
    , m_errorHandler(m_observer, "ErrorHandlerService", *m_loggedErrors, *m_logger, Clock::system())
    , m_httpClient(m_observer, "HttpClient",
          apiservers::load(installedFile(*m_pathManager, apiservers::relativePath()), *m_logger), *m_preferences,
          *m_errorHandler, *m_logger, Clock::system())
    , m_apiService(m_observer, "ApiService", *m_httpClient, *m_preferences, *m_appConfigManager, *m_logger)
    , m_taskManager(m_observer, "ServiceTaskManager", *m_logger, Clock::system())
    , m_tasksCoreManager(m_observer, "LiveCoreManager", *m_clashManager)
    , m_tasksCoreChannel(m_observer, "LiveCoreChannel", *m_clashService)
    , m_tasksSystemProxy(m_observer, "LiveSystemProxy", *m_proxyManager)
    , m_tasksAccount(m_observer, "LiveAccount", *m_apiService)
    , m_taskServices(m_observer, "TaskServices", *m_tasksCoreManager, *m_tasksCoreChannel, *m_tasksSystemProxy,
          *m_tasksAccount, *m_appConfigManager, Clock::system(), *m_logger)
    , m_portUtils(m_observer, "PortUtils", *m_logger, Clock::system())
    , m_urlLauncher(m_observer, "DesktopUrlLauncher")
    , m_directoryOpener(m_observer, "ProcessDirectoryOpener")
    , m_language(m_observer, "AppLanguage", &*m_preferences, QLocale::system(), &*m_logger)
{
    // The native ends of "proxy" and "window_ext" answer on the host's other side.
    m_engineHost->installPlatformChannels();
}

// Carries no data; its place among the members, right after the logger, is what matters, since it
// sets the sink before the next service is built.
ServiceRoot::ReportsDetachedFailures::ReportsDetachedFailures(AppLogger &logger) { async::reportFailuresTo(&logger); }

AppServices ServiceRoot::appServices()
{
    // Matched by position: the order here has to be that of the AppServices members.
    return AppServices { *m_pathManager, *m_logger, *m_passwordManager, *m_helperManager, *m_clashService,
        *m_configGenerator, *m_clashManager, *m_windowExtManager, *m_trayManager, *m_proxyManager,
        *m_appConfigManager };
}

ScreenServices ServiceRoot::screenServices()
{
    ScreenServices services { *m_logger, Clock::system(), *m_pathManager, *m_appConfigManager, *m_preferences,
        *m_apiService, *m_clashService, *m_clashManager, *m_taskManager, *m_taskServices, *m_proxyManager };
    // `*` on a Held yields the service inside it, so `&*` is the service's address and not the
    // holder's.
    services.ports = &*m_portUtils;
    services.errors = &*m_errorHandler;
    services.urls = &*m_urlLauncher;
    services.passwords = &*m_passwordManager;
    services.directories = &*m_directoryOpener;
    // Not a member of the root, so it takes no part in the teardown order; the same holds for the
    // system clock above.
    services.autostart = &AutostartEntry::forThisProgram();
    services.tray = &*m_trayManager;
    services.language = &*m_language;
    return services;
}
