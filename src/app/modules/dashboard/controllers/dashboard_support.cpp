/*
 * Turns exceptions into displayable text and reads JSON status records without throwing on a
 * missing or mistyped field, so callers can branch on plain values.
 */
#include "dashboard_support.h"

#include "app/network/http_exception.h"

namespace dashboard
{
QString errorText(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpException *>(&error)) {
        return http->message();
    }
    return QString::fromUtf8(error.what());
}

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task)
{
    std::optional<QString> failure;
    try {
        // The task is already running when it arrives; awaiting it rethrows its exception. One not
        // derived from std::exception passes through to the caller.
        co_await task;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    co_return failure;
}

bool boolAt(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return false;
    }
    const auto it = map.find(key);
    // Only a real JSON boolean counts: the number 1 reads as false.
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

qint64 intAt(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return 0;
    }
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) {
        return 0;
    }
    // A fraction is cut toward zero, so 12.9 reads as 12.
    return it->is_number_float() ? static_cast<qint64>(it->get<double>()) : it->get<qint64>();
}

Json entryAt(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return Json::object();
    }
    const auto it = map.find(key);
    return it == map.end() ? Json::object() : *it;
}

QString jsonText(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}
} // namespace dashboard
