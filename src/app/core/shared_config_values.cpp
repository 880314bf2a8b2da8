/*
 * Flattens the optional fields of two configuration models into plain values, so a reader cannot
 * tell an absent port from a stored 0.
 */
#include "shared_config_values.h"

AppConfigValues AppConfigValues::from(const AppConfigModel &config)
{
    AppConfigValues values;
    values.port = config.port.value_or(0);
    values.socksPort = config.socksPort.value_or(0);
    values.mixedPort = config.mixedPort.value_or(0);
    values.redirPort = config.redirPort.value_or(0);
    values.tproxyPort = config.tproxyPort.value_or(0);
    values.allowLan = config.allowLan.value_or(false);
    values.bindAddress = config.bindAddress.value_or(QString());
    values.mode = config.mode.value_or(QString());
    values.logLevel = config.logLevel.value_or(QString());
    values.ipv6 = config.ipv6.value_or(false);
    values.externalController = config.externalController.value_or(QString());
    values.minLogLevel = config.minLogLevel.value_or(QString());
    return values;
}

SysConfigValues SysConfigValues::from(const std::optional<SysConfigModel> &config)
{
    SysConfigValues values;
    // No model gives the default object, which compares equal to one built from a model whose
    // fields are all absent.
    if (!config) {
        return values;
    }
// Expands to one assignment per entry of the field list that also declares the members, so the two
// stay in step; tag is a number and is copied apart.
#define KELMAR_SYS_CONFIG_VALUE(member, key) values.member = config->member.value_or(QString());
    KELMAR_SYS_CONFIG_TEXT_FIELDS(KELMAR_SYS_CONFIG_VALUE)
#undef KELMAR_SYS_CONFIG_VALUE
    values.tag = config->tag.value_or(0);
    return values;
}
