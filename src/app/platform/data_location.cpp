#include "data_location.h"

#include <QDir>
#include <QFile>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace
{
QString besideProgram(const QString &executableDirectory) { return executableDirectory + QStringLiteral("/data"); }

#if !defined(Q_OS_WIN)
// The base directory for user data files, as the XDG base directory rules define it. A relative
// $XDG_DATA_HOME is invalid there and is ignored.
QString userDataHome(const DataLocation::Environment &environment)
{
    if (QDir::isAbsolutePath(environment.xdgDataHome)) {
        return environment.xdgDataHome;
    }
    if (QDir::isAbsolutePath(environment.home)) {
        return environment.home + QStringLiteral("/.local/share");
    }
    return {};
}
#endif
} // namespace

DataLocation::Environment DataLocation::Environment::current()
{
    Environment environment;
    environment.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    environment.home = qEnvironmentVariable("HOME");
    environment.canWrite = [](const QString &directory) {
#if defined(Q_OS_WIN)
        Q_UNUSED(directory);
        return true;
#else
        // The real user's rights, as a file created there would get them; a read-only mount
        // refuses root too.
        return ::access(QFile::encodeName(directory).constData(), W_OK | X_OK) == 0;
#endif
    };
    return environment;
}

DataLocation::Choice DataLocation::choose(const QString &executableDirectory, const Environment &environment)
{
#if defined(Q_OS_WIN)
    // The Windows program is unpacked into a folder of the user's and relies on its data
    // travelling with it.
    Q_UNUSED(environment);
    return { Place::besideProgram, besideProgram(executableDirectory) };
#else
    if (!environment.canWrite || environment.canWrite(executableDirectory)) {
        return { Place::besideProgram, besideProgram(executableDirectory) };
    }
    const QString dataHome = userDataHome(environment);
    if (dataHome.isEmpty()) {
        // Nowhere of the user's own to go: beside the program, where the instance lock then
        // names the folder and why it cannot be used.
        return { Place::besideProgram, besideProgram(executableDirectory) };
    }
    return { Place::userDataDirectory, QDir::cleanPath(dataHome + QStringLiteral("/kelmar/data")) };
#endif
}
