#include "autostart_entry.h"

#include <QCoreApplication>

#if defined(Q_OS_WIN)
#include "windows/run_key_autostart_entry.h"
#else
#include "linux/xdg_autostart_entry.h"
#endif

AutostartEntry &AutostartEntry::forThisProgram()
{
    const QString program = QCoreApplication::applicationFilePath();
#if defined(Q_OS_WIN)
    static RunKeyAutostartEntry entry(RunKeyAutostartEntry::currentUserRunKey(), program);
#else
    static XdgAutostartEntry entry(XdgAutostartEntry::userAutostartDirectory(), program);
#endif
    return entry;
}
