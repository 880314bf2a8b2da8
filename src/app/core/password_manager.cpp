/*
 * Reads one stored password from the preferences. A std::exception thrown by the read is logged
 * and answered like a missing password, so the result alone does not tell the two apart.
 */
#include "password_manager.h"

#include "app/base/single_instance.h"
#include "app/utils/shared_preferences_util.h"
#include "app_logger.h"

namespace
{
const QString kAdminPasswordKey = QStringLiteral("admin_password");
}

PasswordManager::PasswordManager(SharedPreferencesUtil &preferences, AppLogger &logger)
    : m_preferences(preferences)
    , m_logger(logger)
{
}

PasswordManager &PasswordManager::getInstance() { return SingleInstance<PasswordManager>::get(); }

void PasswordManager::initialize()
{
    // Only the first call logs; the lookups below do not check this flag.
    if (m_initialized) {
        return;
    }
    m_initialized = true;
    m_logger.info(QStringLiteral("密码管理器初始化完成"));
}

std::optional<QString> PasswordManager::getPassword()
{
    try {
        auto password = m_preferences.getString(kAdminPasswordKey);
        m_logger.info(password ? QStringLiteral("密码获取成功") : QStringLiteral("未找到保存的密码"));
        return password;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("获取密码时出错"), QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

bool PasswordManager::hasPassword()
{
    try {
        const auto password = m_preferences.getString(kAdminPasswordKey);
        // An empty stored string counts as no password here, while getPassword returns it as a
        // present value.
        return password && !password->isEmpty();
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("检查密码时出错"), QString::fromUtf8(error.what()));
        return false;
    }
}
