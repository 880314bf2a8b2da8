/*
 * Chooses the protection for preference values: DPAPI on Windows, otherwise the Secret Service if
 * libsecret is built in and the service answers at the time of the call, else the owner-only file.
 */
#include "value_protector.h"

#if defined(Q_OS_WIN)
#include "windows/dpapi_protector.h"
#elif defined(KELMAR_HAVE_LIBSECRET)
#include "linux/secret_service_protector.h"
#endif

std::unique_ptr<ValueProtector> ValueProtector::createDefault(const QString &storeId)
{
#if defined(Q_OS_WIN)
    (void)storeId;
    return std::make_unique<DpapiProtector>();
#elif defined(KELMAR_HAVE_LIBSECRET)
    if (SecretServiceProtector::isAvailable()) {
        return std::make_unique<SecretServiceProtector>(storeId);
    }
    return std::make_unique<OwnerOnlyFileProtector>();
#else
    (void)storeId;
    return std::make_unique<OwnerOnlyFileProtector>();
#endif
}
