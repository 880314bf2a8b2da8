#pragma once

#include "app/platform/autostart_entry.h"

#include <QStringList>

// What the program's own restarts and its start with the system put on its command line, and
// the modes its installer runs it in.
struct LaunchArguments {
    // The plug-in's elevated restart.
    static constexpr const char *kElevatedRestart = "--runas-admin";
    // The restart after the graphics stack could not draw the window.
    static constexpr const char *kSoftwareRenderer = "--software-renderer";
    // The installer's modes (InstallerCommand): before an upgrade and before the removal.
    static constexpr const char *kQuit = "--quit";
    static constexpr const char *kUninstall = "--uninstall";

    // The start at sign-in: into the tray, without a window until the user asks for it.
    static constexpr const char *kMinimized = AutostartEntry::kMinimizedArgument;

    bool elevatedRestart = false;
    bool softwareRenderer = false;
    bool startMinimized = false;
    bool quit = false;
    bool uninstall = false;

    // Made by one of this program's own restarts: the program before it may still hold the
    // data directory for a moment while it ends.
    [[nodiscard]] bool followsPredecessor() const { return elevatedRestart || softwareRenderer; }
    // A run for the installer, which waits on it: no window, only an exit code.
    [[nodiscard]] bool isInstallerCommand() const { return quit || uninstall; }

    // `arguments` as QCoreApplication::arguments() gives them, the program first. Anything
    // else on the line is left alone.
    static LaunchArguments parse(const QStringList &arguments);
    // The same from main's own arguments, before any application object exists: which one to
    // make depends on them.
    static LaunchArguments parse(int argc, char **argv);
};
