/*
 * Checks how log settings stored in the configuration override the logger's start-up defaults.
 * Each case puts two optional settings into an AppConfigModel, hands it to applyStoredLogSettings
 * and then asks the logger about the levels and types one by one. The defaults have to be set
 * before that call, because a setting that is absent or not recognised leaves them standing.
 */
#include "app/core/app_initializer.h"
#include "app/core/app_logger.h"
#include "app/models/app_config_model.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

namespace
{
struct Case {
    const char *name;
    std::optional<QString> minLogLevel;
    std::optional<Json> logFilters;
    LogLevel expectedMinimum;
    // Indexed by the numeric value of LogType, so the order here has to follow that enum.
    std::array<bool, 6> expectedFilters; // app, http, mihomo, subscribe, helper, core
};

class StoredLogSettings : public ::testing::TestWithParam<Case>
{
};

TEST_P(StoredLogSettings, AreAppliedOverTheStartUpDefaults)
{
    const Case &c = GetParam();
    ManualClock clock;
    AppLogger logger(clock);
    // What start-up applies before it reads the configuration.
    for (auto type : kAllLogTypes) {
        logger.setLogFilter(type, type == LogType::app || type == LogType::http || type == LogType::mihomo);
    }
    logger.setMinLogLevel(LogLevel::info);

    AppConfigModel config;
    config.minLogLevel = c.minLogLevel;
    config.logFilters = c.logFilters;
    applyStoredLogSettings(config, logger);

    for (auto level : kAllLogLevels) {
        // Levels compare by severity: with warning as the minimum, info must be off and warning
        // itself on.
        EXPECT_EQ(logger.isLevelEnabled(level), level >= c.expectedMinimum) << logLevelName(level).toStdString();
    }
    for (auto type : kAllLogTypes) {
        EXPECT_EQ(logger.isLogTypeEnabled(type), c.expectedFilters[static_cast<std::size_t>(type)])
            << logTypeName(type).toStdString();
    }
}

// Stored filters are merged type by type: in the last case only core changes, and the types it
// does not mention keep their start-up value. The case names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, StoredLogSettings,
    ::testing::Values(Case { "NothingStoredKeepsTheDefaults", std::nullopt, std::nullopt, LogLevel::info,
                          { true, true, true, false, false, false } },
        Case { "StoredDefaultsTurnMihomoOff", QStringLiteral("info"), AppConfigModel::defaultLogFilters(),
            LogLevel::info, { true, true, false, false, false, false } },
        Case { "WarningLevelApplies", QStringLiteral("warning"), std::nullopt, LogLevel::warning,
            { true, true, true, false, false, false } },
        Case { "UnknownLevelLeavesInfo", QStringLiteral("verbose"), std::nullopt, LogLevel::info,
            { true, true, true, false, false, false } },
        Case { "CoreOnAndUnknownKeySkipped", std::nullopt, Json { { "core", true }, { "network", false } },
            LogLevel::info, { true, true, true, false, false, true } }),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
} // namespace
