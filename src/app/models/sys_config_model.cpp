/*
 * Reads and writes the service configuration, handling the text fields through the shared list and
 * the integer tag by hand.
 */
#include "sys_config_model.h"

SysConfigModel SysConfigModel::fromJson(const Json &object)
{
    if (!object.is_object()) {
        throw JsonShapeError(std::string("system configuration: expected an object, got ") + object.type_name());
    }
    SysConfigModel config;
// One reader is enough here because all the listed fields are text.
#define KELMAR_SYS_CONFIG_READ(member, key) config.member = json::optText(object, key);
    KELMAR_SYS_CONFIG_TEXT_FIELDS(KELMAR_SYS_CONFIG_READ)
#undef KELMAR_SYS_CONFIG_READ
    config.tag = json::optInt(object, "tag");
    return config;
}

Json SysConfigModel::toJson() const
{
    Json out = Json::object();
// An absent member leaves no key at all, while a present empty text is written as "".
#define KELMAR_SYS_CONFIG_WRITE(member, key)                                                                           \
    if (member)                                                                                                        \
        out[key] = json::str(*member);
    KELMAR_SYS_CONFIG_TEXT_FIELDS(KELMAR_SYS_CONFIG_WRITE)
#undef KELMAR_SYS_CONFIG_WRITE
    if (tag) {
        out["tag"] = *tag;
    }
    // The tag was added after the list, so it comes last in the object.
    return out;
}
