#pragma once

#include "required_programs.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GNOME proxy settings in a private keyfile under a temporary directory, so that tests never
// touch the user's real settings. The settings live in the environment the gsettings child
// processes inherit.
class PrivateGSettings
{
public:
    PrivateGSettings()
    {
        m_previousBackend = qgetenv("GSETTINGS_BACKEND");
        m_previousConfig = qgetenv("XDG_CONFIG_HOME");
        m_previousDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QDir(m_dir.path()).filePath(QStringLiteral("config")).toUtf8());
        const QString missing = missingPrograms({ "gsettings" });
        if (!missing.isEmpty()) {
            ADD_FAILURE() << missing.toStdString();
        }
    }
    ~PrivateGSettings()
    {
        restore("GSETTINGS_BACKEND", m_previousBackend);
        restore("XDG_CONFIG_HOME", m_previousConfig);
        restore("XDG_DATA_DIRS", m_previousDataDirs);
    }

    [[nodiscard]] QString path() const { return m_dir.path(); }

    // `gsettings get schema key`, without the line break; empty when it failed.
    static QString get(const QString &schema, const QString &key)
    {
        QProcess process;
        process.start(QStringLiteral("gsettings"), { QStringLiteral("get"), schema, key });
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    static bool set(const QString &schema, const QString &key, const QString &value)
    {
        QProcess process;
        process.start(QStringLiteral("gsettings"), { QStringLiteral("set"), schema, key, value });
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

    QTemporaryDir m_dir;
    QByteArray m_previousBackend;
    QByteArray m_previousConfig;
    QByteArray m_previousDataDirs;
};
