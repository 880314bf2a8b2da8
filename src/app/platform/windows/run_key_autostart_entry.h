#pragma once

#include "app/platform/autostart_entry.h"

// A value under the user's Run key, which Windows starts at sign-in; Task Manager's start-up
// tab and the Settings app list it and can turn it off.
class RunKeyAutostartEntry final : public AutostartEntry
{
public:
    static constexpr const char *kValueName = "kelmar";

    // `key` as QSettings names a registry key ("HKEY_CURRENT_USER\\...").
    RunKeyAutostartEntry(QString key, QString program);

    [[nodiscard]] bool isEnabled() const override;
    [[nodiscard]] std::optional<QString> setEnabled(bool enabled) override;

    // The command line the value holds: the program in quotes (its path may hold spaces), then
    // the argument that starts it in the tray.
    [[nodiscard]] QString commandLine() const;

    static QString currentUserRunKey();

private:
    QString m_key;
    QString m_program;
};
