#pragma once

#include <QStringList>

// What the program's own restarts put on the command line of the start that follows them.
struct LaunchArguments {
    // The plug-in's elevated restart.
    static constexpr const char *kElevatedRestart = "--runas-admin";
    // The restart after the graphics stack could not draw the window.
    static constexpr const char *kSoftwareRenderer = "--software-renderer";

    bool elevatedRestart = false;
    bool softwareRenderer = false;

    // Made by one of this program's own restarts: the program before it may still hold the
    // data directory for a moment while it ends.
    [[nodiscard]] bool followsPredecessor() const { return elevatedRestart || softwareRenderer; }

    // `arguments` as QCoreApplication::arguments() gives them, the program first. Anything
    // else on the line is left alone.
    static LaunchArguments parse(const QStringList &arguments);
};
