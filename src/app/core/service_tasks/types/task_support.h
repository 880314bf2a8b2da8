#pragma once

#include "app/base/clock.h"
#include "app/models/json.h"
#include "task_services.h"

#include <QString>

#include <exception>

namespace tasksupport
{
// Result times: local ISO-8601 with milliseconds and no zone.
[[nodiscard]] inline QString timeText(const Clock &clock) { return json::isoLocal(clock.now()); }

[[nodiscard]] inline QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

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
    for (const char *key : { "mixed", "http" }) {
        const auto port = ports->find(key);
        if (port != ports->end() && port->is_number() && port->get<double>() > 0) {
            return true;
        }
    }
    return false;
}
// Reads the core's status up to `checks` times, `interval` apart, until a port listens. A
// failed read counts as not listening yet.
inline QCoro::Task<bool> waitForPorts(
    CoreManagerPort &core, Clock &clock, int checks, std::chrono::milliseconds interval)
{
    for (int check = 1; check <= checks; ++check) {
        try {
            const Json status = co_await core.getServiceStatusInfo();
            if (portsReady(status)) {
                co_return true;
            }
        } catch (const std::exception &) {
        }
        if (check < checks) {
            co_await clock.sleep(interval);
        }
    }
    co_return false;
}
} // namespace tasksupport
