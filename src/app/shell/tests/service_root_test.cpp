/*
 * Constructs the full set of program services through a ServiceRoot and checks the order in which
 * they come and go, and that callers reach the same objects by different ways. The root reports to
 * an observer that files names into a Watch, so order is compared as whole lists. Teardown is
 * triggered by leaving a scope, which is why the roots sit in inner blocks and the results are
 * read after them. The second test fails a detached task and reads the outcome from the logger the
 * root built.
 */
#include "app/base/async.h"
#include "app/core/app_initializer.h"
#include "app/shell/service_root.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
QCoro::Task<> failingWith(const char *reason)
{
    // The co_return below is never reached, but it makes this function a coroutine: the exception
    // is kept in the task instead of being thrown at the caller.
    throw std::runtime_error(reason);
    co_return;
}

// What the root told of its services, in the order it told it.
struct Watch {
    std::vector<std::string> built;
    std::vector<std::string> gone;
    // The returned callback holds this Watch by address, so the Watch must stay in place and
    // outlive the root, which still reports while it is being destroyed.
    ServiceRoot::Observer observer()
    {
        return [this](const char *service, bool isBuilt) { (isBuilt ? built : gone).emplace_back(service); };
    }
};

// The start-up sequence's own order, each service's needs before it, then the screens' services.
const std::vector<std::string> kStartUpOrder { "PathManager", "AppLogger", "SharedPreferencesUtil", "PasswordManager",
    "ProcessManager", "ClashService", "AppConfigManager", "ConfigGenerator", "NodeAdapter", "EngineHost",
    "MethodChannelHostAssist", "HostAssist", "ClashManager", "HelperManager", "WindowExtManager", "AppWindowExtManager",
    "QtTrayFacility", "TrayManagerWrapper", "MethodChannelProxy", "ProxyManager", "LoggingErrorDialogPresenter",
    "ErrorHandlerService", "HttpClient", "ApiService", "ServiceTaskManager", "LiveCoreManager", "LiveCoreChannel",
    "LiveSystemProxy", "LiveAccount", "TaskServices", "PortUtils", "DesktopUrlLauncher", "ProcessDirectoryOpener",
    "AppLanguage" };

TEST(ServiceRoot, BuildsEveryServiceInStartUpOrderAndTearsThemDownInReverse)
{
    // Declared outside the block because the root writes to it during destruction, and the list is
    // read after that.
    Watch watch;
    {
        ServiceRoot root(watch.observer());
        EXPECT_EQ(watch.built, kStartUpOrder);
        EXPECT_TRUE(watch.gone.empty());

        // Each getInstance answers the one the root built, the same one the start-up drives.
        const AppServices services = root.appServices();
        // Addresses are compared, so a second instance with equal content would fail.
        EXPECT_EQ(&PathManager::getInstance(), &services.pathManager);
        EXPECT_EQ(&AppLogger::getInstance(), &services.logger);
        EXPECT_EQ(&PasswordManager::getInstance(), &services.passwordManager);
        EXPECT_EQ(&HelperManager::getInstance(), &services.helperManager);
        EXPECT_EQ(&ClashService::getInstance(), &services.clashService);
        EXPECT_EQ(&ConfigGenerator::getInstance(), &services.configGenerator);
        EXPECT_EQ(&ClashManager::getInstance(), &services.clashManager);
        EXPECT_EQ(&AppWindowExtManager::getInstance(), &services.windowExtManager);
        EXPECT_EQ(&TrayManagerWrapper::getInstance(), &services.trayManager);
        EXPECT_EQ(&ProxyManager::getInstance(), &services.proxyManager);
        EXPECT_EQ(&AppConfigManager::getInstance(), &services.appConfigManager);
        // The tasks and the screens are handed the same ones.
        const ScreenServices screens = root.screenServices();
        EXPECT_EQ(&screens.api, &ApiService::getInstance());
        EXPECT_EQ(&screens.taskManager, &ServiceTaskManager::getInstance());
        EXPECT_EQ(&screens.taskServices.logger, &services.logger);
        EXPECT_EQ(&screens.taskServices.configManager, &services.appConfigManager);
    }
    // If A, B, C were built, C, B, A must go: a service ends before the ones it was built on.
    const std::vector<std::string> reverse(watch.built.rbegin(), watch.built.rend());
    EXPECT_EQ(watch.gone, reverse);
    // Nothing answers for a service that went.
    EXPECT_FALSE(SingleInstance<AppLogger>::isPlaced());
    EXPECT_FALSE(SingleInstance<PathManager>::isPlaced());
    EXPECT_FALSE(SingleInstance<ClashManager>::isPlaced());
    EXPECT_FALSE(SingleInstance<DirectoryOpener>::isPlaced());
}

TEST(ServiceRoot, TheProgramsLoggerReceivesDetachedFailuresWhileItLives)
{
    {
        ServiceRoot root;
        AppLogger &logger = AppLogger::getInstance();
        async::startDetached(failingWith("socket closed"), QStringLiteral("刷新失败"));
        // The task fails without ever suspending, so the record is there with no event loop run.
        // The assertion is fatal because back() on an empty history is undefined.
        ASSERT_FALSE(logger.history(LogType::app).empty());
        const LogEntry &last = logger.history(LogType::app).back();
        EXPECT_EQ(last.level, LogLevel::error);
        // The context given to startDetached comes first, then a colon and the exception's text.
        EXPECT_EQ(last.message, QStringLiteral("刷新失败: socket closed"));
    }
    // A second root, as a second program run would: the services are built anew.
    Watch watch;
    // Declared after the Watch, so it is destroyed first and its last reports still have somewhere
    // to go.
    ServiceRoot again(watch.observer());
    EXPECT_EQ(watch.built, kStartUpOrder);
}
} // namespace
