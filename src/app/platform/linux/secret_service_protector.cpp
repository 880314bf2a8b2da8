/*
 * Moves protected values into the Secret Service through libsecret's blocking calls and hands back
 * a fixed marker for the preference file to keep. An entry is addressed by store id plus
 * preference key, so storing, looking up and clearing must all pass the same schema and attributes
 * to reach the same secret. Nothing is cached: unprotect asks the service whenever it is given the
 * marker.
 */
#include "secret_service_protector.h"

#include <libsecret/secret.h>

namespace
{
const SecretSchema *schema()
{
    static const SecretSchema instance = { "app.kelmar.Preference", SECRET_SCHEMA_NONE,
        { { "store", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "key", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &instance;
}
} // namespace

SecretServiceProtector::SecretServiceProtector(QString storeId)
    : m_storeId(std::move(storeId))
{
}

bool SecretServiceProtector::isAvailable()
{
    GError *error = nullptr;
    // SECRET_SERVICE_NONE: only asks whether the service is there; no prompt, no unlocking.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        g_error_free(error);
    }
    if (!service) {
        return false;
    }
    g_object_unref(service);
    return true;
}

std::optional<QString> SecretServiceProtector::protect(const QString &key, const QString &value)
{
    GError *error = nullptr;
    const QByteArray store = m_storeId.toUtf8();
    const QByteArray name = key.toUtf8();
    const QByteArray secret = value.toUtf8();
    // The trailing null ends the variadic attribute pairs. The byte arrays are named locals so
    // that their constData() pointers stay valid during the call.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "kelmar",
        secret.constData(), nullptr, &error, "store", store.constData(), "key", name.constData(), nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return stored ? std::optional<QString>(QString::fromLatin1(kMarker)) : std::nullopt;
}

std::optional<QString> SecretServiceProtector::unprotect(const QString &key, const QString &stored)
{
    // Anything but the exact marker is taken as a value kept in the clear and returned without
    // asking the service.
    if (stored != QLatin1String(kMarker)) {
        return stored;
    }
    GError *error = nullptr;
    const QByteArray store = m_storeId.toUtf8();
    const QByteArray name = key.toUtf8();
    gchar *secret = secret_password_lookup_sync(
        schema(), nullptr, &error, "store", store.constData(), "key", name.constData(), nullptr);
    if (error) {
        g_error_free(error);
    }
    // Null covers both a failed lookup and an entry that does not exist.
    if (!secret) {
        return std::nullopt;
    }
    QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

void SecretServiceProtector::forget(const QString &key)
{
    const QByteArray store = m_storeId.toUtf8();
    const QByteArray name = key.toUtf8();
    secret_password_clear_sync(
        schema(), nullptr, nullptr, "store", store.constData(), "key", name.constData(), nullptr);
}
