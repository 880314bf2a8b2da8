/*
 * Holds at most one fault per request path: add() checks a JSON description and stores it, take()
 * hands out a copy and counts down its uses, and toJson() lists the faults still held.
 */
#include "fault_injector.h"

Json Fault::toJson() const
{
    Json out = Json::object();
    out["delay_ms"] = delayMs;
    out["drop"] = drop;
    if (status) {
        out["status"] = *status;
    }
    out["ret0"] = ret0;
    if (msg) {
        out["msg"] = sandboxjson::str(*msg);
    }
    if (body) {
        out["body"] = body->toStdString();
    }
    out["times"] = times;
    return out;
}

// Storing comes last, so a rejected description leaves an earlier fault for the path in place; an
// accepted one replaces it.
std::optional<QString> FaultInjector::add(const Json &spec)
{
    const auto path = sandboxjson::text(spec, "path");
    if (!path || !path->startsWith(QLatin1Char('/'))) {
        return QStringLiteral("fault needs a \"path\" starting with /");
    }
    Fault fault;
    // A missing or null key gives the fallback; a value that is not an integer gives nothing,
    // which is turned into an error message below.
    const auto number = [&spec](const char *key, int fallback) -> std::optional<int> {
        const auto it = spec.find(key);
        if (it == spec.end() || it->is_null()) {
            return fallback;
        }
        if (!it->is_number_integer()) {
            return std::nullopt;
        }
        return it->get<int>();
    };
    const auto delay = number("delay_ms", 0);
    const auto times = number("times", -1);
    if (!delay || *delay < 0 || !times) {
        return QStringLiteral("\"delay_ms\" and \"times\" must be integers");
    }
    fault.delayMs = *delay;
    fault.times = *times;
    if (spec.contains("status")) {
        const auto status = number("status", 0);
        // A null status arrives here as the fallback 0 and is refused by the range test.
        if (!status || *status < 100 || *status > 599) {
            return QStringLiteral("\"status\" must be an HTTP status");
        }
        fault.status = *status;
    }
    fault.drop = spec.value("drop", false);
    fault.ret0 = spec.value("ret0", false);
    fault.msg = sandboxjson::text(spec, "msg");
    if (const auto body = spec.find("body"); body != spec.end() && !body->is_null()) {
        fault.body
            = body->is_string() ? QByteArray::fromStdString(body->get<std::string>()) : sandboxjson::bytes(*body);
    }
    m_faults.insert(*path, fault);
    return std::nullopt;
}

std::optional<Fault> FaultInjector::take(const QString &path)
{
    const auto it = m_faults.find(path);
    if (it == m_faults.end()) {
        return std::nullopt;
    }
    Fault fault = it.value();
    // With "times" at 2, the first call leaves 1 and the second reaches 0 and removes the entry,
    // hence the copy taken beforehand. At 0 or below, such as the default -1, nothing is counted
    // and the fault stays.
    if (it->times > 0 && --it->times == 0) {
        m_faults.erase(it);
    }
    return fault;
}

Json FaultInjector::toJson() const
{
    Json out = Json::object();
    for (auto it = m_faults.cbegin(); it != m_faults.cend(); ++it) {
        out[sandboxjson::str(it.key())] = it->toJson();
    }
    return out;
}
