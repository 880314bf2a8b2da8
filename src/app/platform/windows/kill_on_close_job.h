#pragma once

#include <cstdint>
#include <string>

// A job object whose processes the system ends when the last handle to it closes: held by the
// program, it takes the program's children with it when the program ends in any way.
class KillOnCloseJob
{
public:
    KillOnCloseJob();
    ~KillOnCloseJob();
    KillOnCloseJob(const KillOnCloseJob &) = delete;
    KillOnCloseJob &operator=(const KillOnCloseJob &) = delete;

    // Puts process `pid` in the job. False, with the reason, when the job could not be made or
    // the process cannot join it (it is gone, or sits in a job that forbids it).
    bool assign(std::uint32_t pid, std::string *error);
    // The job's handle (a HANDLE), null when it could not be made.
    [[nodiscard]] void *handle() const { return m_job; }

private:
    void *m_job = nullptr;
    std::string m_createError;
};
