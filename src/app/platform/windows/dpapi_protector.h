/*
 * Adapts the DPAPI functions to preference values, using a prefix to tell protected values from
 * plain ones. The key plays no part in the encryption.
 */
#pragma once

#include "app/platform/value_protector.h"
#include "dpapi.h"

// Preference values protected with DPAPI for the current user, kept as "dpapi:{base64}".
class DpapiProtector final : public ValueProtector
{
public:
    [[nodiscard]] std::optional<QString> protect(const QString &, const QString &value) override
    {
        const auto blob = dpapi::protect(value.toStdString());
        return blob ? std::optional<QString>(QStringLiteral("dpapi:") + QString::fromStdString(*blob)) : std::nullopt;
    }

    [[nodiscard]] std::optional<QString> unprotect(const QString &, const QString &stored) override
    {
        if (!stored.startsWith(QStringLiteral("dpapi:"))) {
            return stored;
        }
        // 6 is the length of "dpapi:", so "dpapi:AQID" passes on "AQID".
        const auto plain = dpapi::unprotect(stored.mid(6).toStdString());
        return plain ? std::optional<QString>(QString::fromStdString(*plain)) : std::nullopt;
    }
};
