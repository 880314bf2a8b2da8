#pragma once

#include <QString>

#include <memory>

class QProcess;

// The safety net under the shutdown sequence: a child the program starts (the core) ends with
// the program, however the program ends (a crash, a kill, a lost display). On Linux the kernel
// sends the child SIGKILL when the program dies; on Windows the child is put in a job object
// that ends its processes when the program's last handle to it closes.
class ChildProcessGuard
{
public:
    virtual ~ChildProcessGuard() = default;

    // Before the start: what the child must set up itself (Linux).
    virtual void prepare(QProcess &process) = 0;
    // After the start: ties the running child `pid` to the program (Windows). False, with the
    // reason in `error`, when that was not possible; the child runs on all the same.
    virtual bool adopt(qint64 pid, QString *error) = 0;

    // The guard of the platform the program runs on.
    static std::unique_ptr<ChildProcessGuard> createDefault();
};
