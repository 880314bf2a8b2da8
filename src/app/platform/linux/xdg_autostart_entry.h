#pragma once

#include "app/platform/autostart_entry.h"

// A desktop entry in the user's XDG autostart directory, which the desktop's session starts at
// sign-in (GNOME, KDE, Xfce and the others that follow the freedesktop rules).
class XdgAutostartEntry final : public AutostartEntry
{
public:
    static constexpr const char *kFileName = "kelmar.desktop";

    XdgAutostartEntry(QString autostartDirectory, QString program);

    [[nodiscard]] bool isEnabled() const override;
    [[nodiscard]] std::optional<QString> setEnabled(bool enabled) override;

    [[nodiscard]] QString filePath() const;
    // The command line the entry starts, quoted as a desktop entry's Exec key wants it.
    [[nodiscard]] QString execLine() const;

    // $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart.
    static QString userAutostartDirectory();

private:
    QString m_directory;
    QString m_program;
};
