#include "child_process_guard.h"

#include <QProcess>

#if defined(Q_OS_WIN)
#include "windows/kill_on_close_job.h"
#else
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace
{
#if defined(Q_OS_WIN)
class JobObjectGuard final : public ChildProcessGuard
{
public:
    void prepare(QProcess &) override { }
    bool adopt(qint64 pid, QString *error) override
    {
        std::string reason;
        if (m_job.assign(static_cast<std::uint32_t>(pid), &reason)) {
            return true;
        }
        *error = QString::fromStdString(reason);
        return false;
    }

private:
    // Held for the program's lifetime: when the program ends, the system closes the handle and
    // ends the job's processes.
    KillOnCloseJob m_job;
};
#else
class ParentDeathSignalGuard final : public ChildProcessGuard
{
public:
    void prepare(QProcess &process) override
    {
        const pid_t parent = ::getpid();
        // Runs in the child between fork and exec: only async-signal-safe calls here.
        process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The program may have died before the signal was set; then nobody would send it.
            if (::getppid() != parent) {
                ::_exit(1);
            }
        });
    }
    bool adopt(qint64, QString *) override { return true; }
};
#endif
} // namespace

std::unique_ptr<ChildProcessGuard> ChildProcessGuard::createDefault()
{
#if defined(Q_OS_WIN)
    return std::make_unique<JobObjectGuard>();
#else
    return std::make_unique<ParentDeathSignalGuard>();
#endif
}
