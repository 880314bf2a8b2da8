/*
 * Turns a command line into independent flags. The argc/argv overload only converts the words and
 * passes them to the list overload, so both accept the same spellings.
 */
#include "launch_arguments.h"

LaunchArguments LaunchArguments::parse(const QStringList &arguments)
{
    LaunchArguments launch;
    // Starts at 1 because entry 0 is the program; OR-ing makes order and repetition irrelevant.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        launch.elevatedRestart = launch.elevatedRestart || arguments[i] == QLatin1String(kElevatedRestart);
        launch.softwareRenderer = launch.softwareRenderer || arguments[i] == QLatin1String(kSoftwareRenderer);
        launch.startMinimized = launch.startMinimized || arguments[i] == QLatin1String(kMinimized);
        launch.quit = launch.quit || arguments[i] == QLatin1String(kQuit);
        launch.uninstall = launch.uninstall || arguments[i] == QLatin1String(kUninstall);
    }
    return launch;
}

LaunchArguments LaunchArguments::parse(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return parse(arguments);
}
