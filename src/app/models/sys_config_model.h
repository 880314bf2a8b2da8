#pragma once

#include "json.h"

// The service's links and settings from the system-configuration endpoint.
struct SysConfigModel {
    Json fields = Json::object();

    [[nodiscard]] static SysConfigModel fromJson(const Json &object) { return SysConfigModel{object}; }
    [[nodiscard]] Json toJson() const { return fields; }
};
