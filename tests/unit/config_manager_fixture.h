#pragma once

#include "app/adapter/node_adapter.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/core/config_generator.h"
#include "app/core/core_defaults_file.h"
#include "app/core/path_manager.h"
#include "app/utils/process_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "manual_clock.h"
#include "test_core_defaults.h"

#include <QTemporaryDir>

#include <memory>

// A private set of the services the core manager stands on, all on temporary paths: data
// directory, preference file, PID file and application-support folder. The channel and the
// process manager run on the real clock (a real core answers them); the manager itself runs
// on a manual clock, so its pauses are stepped by the test.
struct ManagerServices {
    explicit ManagerServices(ClashServiceOptions options = {})
    {
        paths.initialize();
        logger.initialize(paths.logPath());
        preferences = std::make_unique<SharedPreferencesUtil>(
            exeDir.filePath(QStringLiteral("prefs.ini")), std::make_unique<OwnerOnlyFileProtector>(), logger);
        configManager = std::make_unique<AppConfigManager>(paths, logger, *preferences, clock);
        configManager->initialize();
        processes = std::make_unique<ProcessManager>(logger, exeDir.filePath(QStringLiteral("core.pid")));
        service = std::make_unique<ClashService>(logger, paths, *processes, Clock::system(), std::move(options));
        const QString appSupport = exeDir.filePath(QStringLiteral("app-support"));
        generator
            = std::make_unique<ConfigGenerator>(paths, logger, [appSupport] { return std::optional(appSupport); });
        // The bundle's core defaults, replaced by the test's own as the program would read them.
        installCoreDefaults(paths.assetDirectory(), testCoreDefaults());
        const CoreDefaults defaults
            = coredefaults::load(QDir(paths.assetDirectory()).filePath(coredefaults::relativePath()), logger);
        manager = std::make_unique<ClashManager>(
            *service, *configManager, *generator, adapter, paths, logger, clock, defaults);
    }

    [[nodiscard]] QString profileFile() const { return paths.mihomoConfigPath() + QStringLiteral("/kelmar.yaml"); }

    [[nodiscard]] bool logged(LogLevel level, const QString &message) const
    {
        for (const auto &entry : logger.history(LogType::app)) {
            if (entry.level == level && entry.message == message) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir exeDir;
    ManualClock clock;
    AppLogger logger { clock };
    PathManager paths { exeDir.path() };
    NodeAdapter adapter { logger };
    std::unique_ptr<SharedPreferencesUtil> preferences;
    std::unique_ptr<AppConfigManager> configManager;
    std::unique_ptr<ProcessManager> processes;
    std::unique_ptr<ClashService> service;
    std::unique_ptr<ConfigGenerator> generator;
    std::unique_ptr<ClashManager> manager;
};

inline NodeModel testNode(int id, const QString &name, const QString &type, int port)
{
    NodeModel node;
    node.id = id;
    node.name = name;
    node.type = type;
    node.host = QStringLiteral("127.0.0.1");
    node.port = port;
    node.passwd = QStringLiteral("pw");
    node.uuid = QStringLiteral("1b8c2c3e-5d6f-4a1b-9c2d-3e4f5a6b7c8d");
    return node;
}
