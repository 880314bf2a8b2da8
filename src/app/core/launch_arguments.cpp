#include "launch_arguments.h"

LaunchArguments LaunchArguments::parse(const QStringList &arguments)
{
    LaunchArguments launch;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        launch.elevatedRestart = launch.elevatedRestart || arguments[i] == QLatin1String(kElevatedRestart);
        launch.softwareRenderer = launch.softwareRenderer || arguments[i] == QLatin1String(kSoftwareRenderer);
        launch.startMinimized = launch.startMinimized || arguments[i] == QLatin1String(kMinimized);
    }
    return launch;
}
