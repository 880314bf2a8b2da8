#include "process_control.h"

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include "windows/tasklist_process_control.h"
#else
#include "linux/proc_process_control.h"
#endif

bool ProcessControl::sameExecutable(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const auto spelled = [](const QString &path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    };
#if defined(Q_OS_WIN)
    return spelled(a).compare(spelled(b), Qt::CaseInsensitive) == 0;
#else
    return spelled(a) == spelled(b);
#endif
}

std::unique_ptr<ProcessControl> ProcessControl::createDefault()
{
#if defined(Q_OS_WIN)
    return std::make_unique<TasklistProcessControl>();
#else
    return std::make_unique<ProcProcessControl>();
#endif
}

bool ProcessControl::runsOurExecutable(
    const std::function<std::optional<Identity>()> &identify, const QString &executablePath)
{
    std::optional<Identity> identity;
    try {
        identity = identify();
    } catch (const std::exception &) {
        return false;
    }
    return identity && identity->ownedByThisUser && sameExecutable(identity->executablePath, executablePath);
}
