// The core's ordinary stop on Windows: a console program without a window of its own hears a
// Ctrl+C at its console, and nothing else short of being killed.
#include "app/platform/windows/console_interrupt.h"
#include "windows_support.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
TEST(ConsoleInterrupt, AConsoleProgramWithoutAWindowEndsOnTheInterrupt)
{
    // As the client starts the core: from a program without a console, so the child gets a
    // hidden console of its own.
    FreeConsole();
    std::wstring command = L"\"" + wintest::executableDirectory() + L"\\hostassist_sleeper.exe\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child {};
    ASSERT_TRUE(CreateProcessW(
        nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child));
    CloseHandle(child.hThread);
    Sleep(500); // its console is there

    EXPECT_TRUE(consoleinterrupt::interrupt(child.dwProcessId));
    const bool ended = WaitForSingleObject(child.hProcess, 5000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the sleeper did not hear the interrupt";
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    EXPECT_NE(code, 7u) << "it ended by the interrupt, not by waking up";
    if (!ended) {
        TerminateProcess(child.hProcess, 1);
    }
    CloseHandle(child.hProcess);

    // This process is still here, and a process that is gone cannot be reached.
    EXPECT_FALSE(consoleinterrupt::interrupt(child.dwProcessId));
}
} // namespace
