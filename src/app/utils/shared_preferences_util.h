#pragma once

#include "app/base/log_sink.h"
#include "app/platform/value_protector.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The per-user key-value preference store. Passwords and the token are kept protected by
// the operating system (see ValueProtector); everything else is plain.
class SharedPreferencesUtil
{
public:
    // `settingsFile` empty: the user's own preference file. Tests pass a file in a temporary
    // directory and the protector they want; without one, the best the machine offers is made
    // when a protected value is first asked for.
    SharedPreferencesUtil(QString settingsFile, std::unique_ptr<ValueProtector> protector, LogSink &logger);
    ~SharedPreferencesUtil();

    static SharedPreferencesUtil &getInstance();
    [[nodiscard]] static bool isProtectedKey(const QString &key);

    void init();
    [[nodiscard]] std::optional<QString> getString(const QString &key);
    bool setString(const QString &key, const QString &value);
    [[nodiscard]] std::optional<int> getInt(const QString &key);
    bool setInt(const QString &key, int value);
    [[nodiscard]] std::optional<bool> getBool(const QString &key);
    bool setBool(const QString &key, bool value);
    bool remove(const QString &key);
    [[nodiscard]] bool containsKey(const QString &key);

    [[nodiscard]] QString fileName();

private:
    bool commit();
    ValueProtector &protector();
    void createOwnerOnlyFile(const QString &fileName);

    QString m_settingsFile;
    std::unique_ptr<ValueProtector> m_protector;
    LogSink &m_logger;
    std::unique_ptr<QSettings> m_settings;
    bool m_warnedOwnerOnly = false;
};
