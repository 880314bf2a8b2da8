// The program's kill-on-close job, seen from outside: a "job holder" (this test program run
// with --job-holder) plays the client, puts the sleeper in its job and is then terminated the
// hard way, as a crash would end the client.
#include "app/platform/windows/kill_on_close_job.h"
#include "windows_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

// Checks that closing the last handle to a job ends the process inside it. The holder starts the
// sleeper, assigns it to the job and prints one line with the sleeper's pid and three 0/1 flags,
// then blocks with the job still open. The first test reads that line through a pipe, opens the
// sleeper by pid, terminates the holder and waits for the sleeper to end too. The second test
// covers an assignment that fails.
int runJobHolder()
{
    KillOnCloseJob job;
    std::wstring command = L"\"" + wintest::executableDirectory() + L"\\hostassist_sleeper.exe\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        std::puts("start failed");
        return 3;
    }
    std::string error;
    const bool assigned = job.assign(child.dwProcessId, &error);
    BOOL inJob = FALSE;
    IsProcessInJob(child.hProcess, static_cast<HANDLE>(job.handle()), &inJob);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    QueryInformationJobObject(
        static_cast<HANDLE>(job.handle()), JobObjectExtendedLimitInformation, &limits, sizeof(limits), nullptr);
    const bool killOnClose = (limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE) != 0;
    std::printf("%lu %d %d %d\n", child.dwProcessId, assigned ? 1 : 0, inJob ? 1 : 0, killOnClose ? 1 : 0);
    // The sleep below never returns, so a line left in the stdio buffer would never reach the
    // reader.
    std::fflush(stdout);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // Keeps the job in scope, so its handle closes only when the process is terminated, not
    // through a destructor.
    Sleep(INFINITE);
    return 0;
}

namespace
{
TEST(KillOnCloseJob, TheChildOfATerminatedProgramEndsWithIt)
{
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION holder {};
    std::wstring command = L"\"" + wintest::executablePath() + L"\" --job-holder";
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &holder));
    // With this copy left open, the read loop would block instead of failing if the holder died
    // without printing a line.
    CloseHandle(writeEnd);
    CloseHandle(holder.hThread);

    std::string line;
    char c = 0;
    DWORD got = 0;
    // Stops at the newline, since a living holder keeps its end open and end-of-file would not
    // come.
    while (line.find('\n') == std::string::npos && ReadFile(readEnd, &c, 1, &got, nullptr) && got == 1) {
        line += c;
    }
    CloseHandle(readEnd);
    unsigned long sleeperPid = 0;
    int assigned = 0;
    int inJob = 0;
    int killOnClose = 0;
    // "4312 1 1 0" gives pid 4312 and flags 1, 1, 0; "start failed" leaves the pid at 0.
    std::istringstream(line) >> sleeperPid >> assigned >> inJob >> killOnClose;
    ASSERT_NE(sleeperPid, 0UL) << line;
    EXPECT_EQ(assigned, 1);
    EXPECT_EQ(inJob, 1) << "the child sits in the job";
    // Wine ends the job's processes on close but reads the extended limits back as zero; the
    // child's end below is what counts.
    std::printf("kill-on-close limit read back: %d\n", killOnClose);

    // Opened while the sleeper still runs: the handle stays valid after its end, when the pid
    // could be reused.
    HANDLE sleeper = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, sleeperPid);
    TerminateProcess(holder.hProcess, 1);
    WaitForSingleObject(holder.hProcess, 10000);
    CloseHandle(holder.hProcess);
    ASSERT_NE(sleeper, nullptr);
    // The sleeper sleeps for 60 seconds, so an end within 5 is not its own.
    const bool ended = WaitForSingleObject(sleeper, 5000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(sleeper, 1);
    }
    CloseHandle(sleeper);
    EXPECT_TRUE(ended) << "the child outlived the program that held its job";
}

TEST(KillOnCloseJob, AProcessThatCannotJoinIsReportedWithTheReason)
{
    KillOnCloseJob job;
    ASSERT_NE(job.handle(), nullptr);
    std::string error;
    EXPECT_FALSE(job.assign(0xFFFFFFF0UL, &error)) << "no such process";
    EXPECT_NE(error.find("OpenProcess"), std::string::npos) << error;
}
} // namespace
