/*
 * Picks the process control at compile time: tasklist-based on Windows, /proc-based on every other
 * platform.
 */
#include "process_control.h"

#if defined(Q_OS_WIN)
#include "windows/tasklist_process_control.h"
#else
#include "linux/proc_process_control.h"
#endif

std::unique_ptr<ProcessControl> ProcessControl::createDefault()
{
#if defined(Q_OS_WIN)
    return std::make_unique<TasklistProcessControl>();
#else
    return std::make_unique<ProcProcessControl>();
#endif
}
