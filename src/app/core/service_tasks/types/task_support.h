#pragma once

#include "app/core/clock.h"
#include "app/models/json.h"

#include <QString>

#include <exception>

namespace tasksupport
{
// Result times: local ISO-8601 with milliseconds and no zone.
[[nodiscard]] inline QString timeText(const Clock &clock)
{
    return json::isoLocal(clock.now());
}

[[nodiscard]] inline QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The core listens when its status names a mixed or HTTP port above 0.
[[nodiscard]] inline bool portsReady(const Json &status)
{
    if (!status.is_object()) {
        return false;
    }
    const auto ports = status.find("ports");
    if (ports == status.end() || !ports->is_object()) {
        return false;
    }
    for (const char *key : {"mixed", "http"}) {
        const auto port = ports->find(key);
        if (port != ports->end() && port->is_number() && port->get<double>() > 0) {
            return true;
        }
    }
    return false;
}
} // namespace tasksupport
