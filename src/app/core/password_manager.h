/*
 * Holds the preferences store and the logger by reference, so both must outlive the object. The
 * initialized flag is only for callers to query; the read methods do not depend on it.
 */
#pragma once

#include <QString>

#include <optional>

class AppLogger;
class SharedPreferencesUtil;

// Read access to the stored administrator password. Never logs the value.
class PasswordManager
{
public:
    PasswordManager(SharedPreferencesUtil &preferences, AppLogger &logger);
    static PasswordManager &getInstance();

    void initialize();
    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    [[nodiscard]] std::optional<QString> getPassword();
    [[nodiscard]] bool hasPassword();

private:
    SharedPreferencesUtil &m_preferences;
    AppLogger &m_logger;
    bool m_initialized = false;
};
