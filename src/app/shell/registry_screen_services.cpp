/*
 * Collects the process-wide instances into the one struct the screens are built over. It creates
 * no service of its own for them and stores addresses, so the services have to outlive whatever
 * keeps the result.
 */
#include "registry_screen_services.h"

#include "app/base/clock.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/core/password_manager.h"
#include "app/core/path_manager.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/network/error_handler_service.h"
#include "app/platform/autostart_entry.h"
#include "app/services/api_service.h"
#include "app/utils/directory_opener.h"
#include "app/utils/port_utils.h"
#include "app/utils/proxy_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"

ScreenServices screenServicesFromRegistry()
{
    // These values are matched by position, so their order has to follow the struct's;
    // ServiceRoot::screenServices lists its own in the same order. The rest are set by name below,
    // as pointers.
    ScreenServices services { AppLogger::getInstance(), Clock::system(), PathManager::getInstance(),
        AppConfigManager::getInstance(), SharedPreferencesUtil::getInstance(), ApiService::getInstance(),
        ClashService::getInstance(), ClashManager::getInstance(), ServiceTaskManager::getInstance(),
        TaskServices::live(), ProxyManager::getInstance() };
    services.ports = &PortUtils::getInstance();
    services.errors = &ErrorHandlerService::getInstance();
    services.urls = &UrlLauncher::getInstance();
    services.passwords = &PasswordManager::getInstance();
    services.directories = &DirectoryOpener::getInstance();
    services.autostart = &AutostartEntry::forThisProgram();
    services.tray = &TrayManagerWrapper::getInstance();
    return services;
}
