#include "secret_service_protector.h"

#include <QLibrary>

// Only the types and constants: the library itself is loaded when first needed.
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

// libsecret and the GLib calls it needs, resolved at run time. Linked, it would bring GIO,
// GObject and half a dozen more libraries into every start, while most starts never ask for a
// secret; a machine without it keeps secrets in an owner-only file instead.
struct SecretLibrary {
    decltype(&secret_service_get_sync) serviceGetSync = nullptr;
    decltype(&secret_password_store_sync) passwordStoreSync = nullptr;
    decltype(&secret_password_lookup_sync) passwordLookupSync = nullptr;
    decltype(&secret_password_clear_sync) passwordClearSync = nullptr;
    decltype(&secret_password_free) passwordFree = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;

    [[nodiscard]] bool complete() const
    {
        return serviceGetSync && passwordStoreSync && passwordLookupSync && passwordClearSync && passwordFree
            && errorFree && objectUnref;
    }

    // Loaded once and kept: GLib's types cannot be unloaded.
    static const SecretLibrary *get()
    {
        static const SecretLibrary *loaded = []() -> const SecretLibrary * {
            static QLibrary library(QStringLiteral("secret-1"), 0);
            if (!library.load()) {
                return nullptr;
            }
            static SecretLibrary functions;
            const auto resolve = [](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            };
            resolve(functions.serviceGetSync, "secret_service_get_sync");
            resolve(functions.passwordStoreSync, "secret_password_store_sync");
            resolve(functions.passwordLookupSync, "secret_password_lookup_sync");
            resolve(functions.passwordClearSync, "secret_password_clear_sync");
            resolve(functions.passwordFree, "secret_password_free");
            // Found through libsecret's own dependencies.
            resolve(functions.errorFree, "g_error_free");
            resolve(functions.objectUnref, "g_object_unref");
            return functions.complete() ? &functions : nullptr;
        }();
        return loaded;
    }
};
} // namespace

SecretServiceProtector::SecretServiceProtector(QString storeId)
    : m_storeId(std::move(storeId))
{
}

bool SecretServiceProtector::isAvailable()
{
    const SecretLibrary *secret = SecretLibrary::get();
    if (!secret) {
        return false;
    }
    GError *error = nullptr;
    // SECRET_SERVICE_NONE: only asks whether the service is there; no prompt, no unlocking.
    SecretService *service = secret->serviceGetSync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        secret->errorFree(error);
    }
    if (!service) {
        return false;
    }
    secret->objectUnref(service);
    return true;
}

std::optional<QString> SecretServiceProtector::protect(const QString &key, const QString &value)
{
    const SecretLibrary *secret = SecretLibrary::get();
    if (!secret) {
        return std::nullopt;
    }
    GError *error = nullptr;
    const QByteArray store = m_storeId.toUtf8();
    const QByteArray name = key.toUtf8();
    const QByteArray password = value.toUtf8();
    const gboolean stored = secret->passwordStoreSync(schema(), SECRET_COLLECTION_DEFAULT, "kelmar",
        password.constData(), nullptr, &error, "store", store.constData(), "key", name.constData(), nullptr);
    if (error) {
        secret->errorFree(error);
        return std::nullopt;
    }
    return stored ? std::optional<QString>(QString::fromLatin1(kMarker)) : std::nullopt;
}

std::optional<QString> SecretServiceProtector::unprotect(const QString &key, const QString &stored)
{
    if (stored != QLatin1String(kMarker)) {
        return stored;
    }
    const SecretLibrary *secret = SecretLibrary::get();
    if (!secret) {
        return std::nullopt;
    }
    GError *error = nullptr;
    const QByteArray store = m_storeId.toUtf8();
    const QByteArray name = key.toUtf8();
    gchar *password = secret->passwordLookupSync(
        schema(), nullptr, &error, "store", store.constData(), "key", name.constData(), nullptr);
    if (error) {
        secret->errorFree(error);
    }
    if (!password) {
        return std::nullopt;
    }
    QString value = QString::fromUtf8(password);
    secret->passwordFree(password);
    return value;
}

void SecretServiceProtector::forget(const QString &key)
{
    const SecretLibrary *secret = SecretLibrary::get();
    if (!secret) {
        return;
    }
    const QByteArray store = m_storeId.toUtf8();
    const QByteArray name = key.toUtf8();
    secret->passwordClearSync(schema(), nullptr, nullptr, "store", store.constData(), "key", name.constData(), nullptr);
}
