#include "shared_preferences_util.h"

#include "app/base/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
// Matched exactly: "token" is protected, "tokens" is not. A key added here has its stored text
// sent through unprotect on the next getString, including text saved in plain before.
const QString kProtectedKeys[]
    = { QStringLiteral("user_password"), QStringLiteral("admin_password"), QStringLiteral("token") };
}

SharedPreferencesUtil::SharedPreferencesUtil(
    QString settingsFile, std::unique_ptr<ValueProtector> protector, LogSink &logger)
    : m_settingsFile(std::move(settingsFile))
    , m_protector(std::move(protector))
    , m_logger(logger)
{
}

SharedPreferencesUtil::~SharedPreferencesUtil() = default;

SharedPreferencesUtil &SharedPreferencesUtil::getInstance() { return SingleInstance<SharedPreferencesUtil>::get(); }

bool SharedPreferencesUtil::isProtectedKey(const QString &key)
{
    for (const auto &name : kProtectedKeys) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

void SharedPreferencesUtil::init()
{
    if (m_settings) {
        return;
    }
    m_settings = m_settingsFile.isEmpty() ? std::make_unique<QSettings>(
                     QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quenlow"), QStringLiteral("kelmar"))
                                          : std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
    if (m_protector && m_protector->needsOwnerOnlyFile()) {
        createOwnerOnlyFile(m_settings->fileName());
    }
}

ValueProtector &SharedPreferencesUtil::protector()
{
    init();
    if (!m_protector) {
        // Made when a protected value is first read, written or removed, not with the store:
        // asking for the system's key service loads its libraries and reaches the session bus,
        // which a start without a saved sign-in has no need of. The file becomes owner-only
        // here, before any secret can reach it.
        m_protector = ValueProtector::createDefault(m_settings->fileName());
        if (m_protector->needsOwnerOnlyFile()) {
            createOwnerOnlyFile(m_settings->fileName());
        }
    }
    return *m_protector;
}

void SharedPreferencesUtil::createOwnerOnlyFile(const QString &fileName)
{
    // The file is born owner-only: setting the permissions after the first write would leave
    // it readable by others for a moment. Later writes replace it through a temporary file
    // that takes over the permissions of the one it replaces.
    if (QFile::exists(fileName)) {
        QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return;
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_logger.error(QStringLiteral("创建偏好设置文件失败: %1").arg(file.errorString()));
    }
}

QString SharedPreferencesUtil::fileName()
{
    init();
    return m_settings->fileName();
}

bool SharedPreferencesUtil::commit()
{
    m_settings->sync();
    if (m_protector && m_protector->needsOwnerOnlyFile()) {
        QFile::setPermissions(m_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return m_settings->status() == QSettings::NoError;
}

std::optional<QString> SharedPreferencesUtil::getString(const QString &key)
{
    init();
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    const QString stored = value.toString();
    return isProtectedKey(key) ? protector().unprotect(key, stored) : std::optional<QString>(stored);
}

bool SharedPreferencesUtil::setString(const QString &key, const QString &value)
{
    init();
    if (!isProtectedKey(key)) {
        m_settings->setValue(key, value);
        return commit();
    }
    const auto stored = protector().protect(key, value);
    if (!stored) {
        // Never fall back to writing the secret in the clear.
        m_logger.error(QStringLiteral("保护偏好值失败: %1").arg(key));
        return false;
    }
    if (m_protector->needsOwnerOnlyFile() && !m_warnedOwnerOnly) {
        m_warnedOwnerOnly = true;
        m_logger.warning(QStringLiteral("系统密钥服务不可用，受保护的偏好值仅以本用户可读的文件保存"));
    }
    m_settings->setValue(key, *stored);
    return commit();
}

// An INI file holds text, so "42" gives 42, while a missing key or "abc" gives nullopt.
std::optional<int> SharedPreferencesUtil::getInt(const QString &key)
{
    init();
    const QVariant value = m_settings->value(key);
    bool ok = false;
    const int number = value.toInt(&ok);
    return value.isValid() && ok ? std::optional<int>(number) : std::nullopt;
}

bool SharedPreferencesUtil::setInt(const QString &key, int value)
{
    init();
    m_settings->setValue(key, value);
    return commit();
}

// Only a missing key gives nullopt: QVariant reads the texts "false", "0" and "" as false and
// other text as true.
std::optional<bool> SharedPreferencesUtil::getBool(const QString &key)
{
    init();
    const QVariant value = m_settings->value(key);
    return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

bool SharedPreferencesUtil::setBool(const QString &key, bool value)
{
    init();
    m_settings->setValue(key, value);
    return commit();
}

bool SharedPreferencesUtil::remove(const QString &key)
{
    init();
    if (isProtectedKey(key)) {
        protector().forget(key);
    }
    m_settings->remove(key);
    return commit();
}

bool SharedPreferencesUtil::containsKey(const QString &key)
{
    init();
    return m_settings->contains(key);
}
