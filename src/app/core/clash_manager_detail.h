#pragma once

// What the two halves of ClashManager share (clash_manager.cpp runs the core and its
// configuration, clash_manager_queries.cpp asks the running core).

#include "app/models/json.h"

#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace clash_manager_detail
{
// The status probes wait this long for the core's answer, whatever the answer is.
inline constexpr std::chrono::seconds kStatusProbeTimeout { 2 };

inline const QString kPlatform = QStringLiteral("windows");

inline QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// The core's reply as a JSON object; none when it is not JSON or not an object.
inline std::optional<Json> parseObject(const QString &text, QString *problem)
{
    try {
        Json value = json::parse(text);
        if (value.is_object()) {
            return value;
        }
        *problem = QStringLiteral("expected an object, got %1").arg(QString::fromUtf8(value.type_name()));
    } catch (const std::exception &error) {
        *problem = errorText(error);
    }
    return std::nullopt;
}
} // namespace clash_manager_detail
