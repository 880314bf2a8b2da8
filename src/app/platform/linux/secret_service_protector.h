#pragma once

#include "app/platform/value_protector.h"

// Keeps protected values in the desktop's Secret Service (the login keyring); the preference
// file only holds a marker.
class SecretServiceProtector final : public ValueProtector
{
public:
    static constexpr const char *kMarker = "secret-service:";

    explicit SecretServiceProtector(QString storeId);

    // True when a Secret Service answers on the session bus.
    [[nodiscard]] static bool isAvailable();

    [[nodiscard]] std::optional<QString> protect(const QString &key, const QString &value) override;
    [[nodiscard]] std::optional<QString> unprotect(const QString &key, const QString &stored) override;
    void forget(const QString &key) override;

private:
    QString m_storeId;
};
