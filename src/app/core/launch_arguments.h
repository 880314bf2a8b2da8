#pragma once

#include "app/platform/autostart_entry.h"

#include <QStringList>

// What the program's own restarts and its start with the system put on its command line.
struct LaunchArguments {
    // The plug-in's elevated restart.
    static constexpr const char *kElevatedRestart = "--runas-admin";
    // The restart after the graphics stack could not draw the window.
    static constexpr const char *kSoftwareRenderer = "--software-renderer";

    // The start at sign-in: into the tray, without a window until the user asks for it.
    static constexpr const char *kMinimized = AutostartEntry::kMinimizedArgument;

    bool elevatedRestart = false;
    bool softwareRenderer = false;
    bool startMinimized = false;

    // Made by one of this program's own restarts: the program before it may still hold the
    // data directory for a moment while it ends.
    [[nodiscard]] bool followsPredecessor() const { return elevatedRestart || softwareRenderer; }

    // `arguments` as QCoreApplication::arguments() gives them, the program first. Anything
    // else on the line is left alone.
    static LaunchArguments parse(const QStringList &arguments);
};
