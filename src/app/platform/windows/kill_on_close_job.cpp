/*
 * Wraps a Windows job object in a class: the constructor makes and configures it, assign adds
 * processes by PID, and the destructor closes the handle. A constructor failure leaves m_job null
 * and its text in m_createError, which each later assign hands to the caller.
 */
#include "kill_on_close_job.h"

#include <windows.h>

namespace
{
std::string lastErrorText(const char *what)
{
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}
} // namespace

KillOnCloseJob::KillOnCloseJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        m_createError = lastErrorText("CreateJobObject");
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        // The text is built before CloseHandle, which could overwrite the thread's last error.
        m_createError = lastErrorText("SetInformationJobObject");
        CloseHandle(job);
        return;
    }
    m_job = job;
}

KillOnCloseJob::~KillOnCloseJob()
{
    if (m_job) {
        CloseHandle(m_job);
    }
}

bool KillOnCloseJob::assign(std::uint32_t pid, std::string *error)
{
    if (!m_job) {
        *error = m_createError;
        return false;
    }
    // AssignProcessToJobObject requires exactly these two access rights on the process handle.
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid);
    if (!process) {
        *error = lastErrorText("OpenProcess");
        return false;
    }
    const bool assigned = AssignProcessToJobObject(m_job, process) != FALSE;
    if (!assigned) {
        *error = lastErrorText("AssignProcessToJobObject");
    }
    // Membership does not depend on this handle, so it is closed on success and failure alike.
    CloseHandle(process);
    return assigned;
}
