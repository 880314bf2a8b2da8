// The Win32 backend's pieces that the DLL test cannot reach: the version rule for every
// Windows generation, the elevation failures, and the structure sizes of our headers.
#include "windows/windows_backend.h"
#include "windows/wininet_proxy_setter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

namespace
{
struct VersionCase {
    hostassist::OsVersion reported;
    std::pair<unsigned long, unsigned long> verifiedUpTo; // what VerifyVersionInfoW accepts
    const char *expected;
};

class PlatformVersion : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(PlatformVersion, PicksTheFirstTestThatHolds)
{
    const VersionCase &c = GetParam();
    const auto atLeast = [&c](unsigned long major, unsigned long minor, unsigned short) {
        return std::make_pair(major, minor) <= c.verifiedUpTo;
    };
    EXPECT_EQ(hostassist::platformVersionText(c.reported, atLeast), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Generations, PlatformVersion,
    ::testing::Values(VersionCase { { 10, 0, 22000 }, { 10, 0 }, "Windows 11+" },
        VersionCase { { 10, 0, 22631 }, { 10, 0 }, "Windows 11+" },
        VersionCase { { 11, 0, 0 }, { 6, 2 }, "Windows 11+" },
        VersionCase { { 10, 0, 21999 }, { 10, 0 }, "Windows 10+" },
        VersionCase { { 10, 0, 19045 }, { 10, 0 }, "Windows 10+" },
        // Without a manifest VerifyVersionInfoW stops at 6.2 even on Windows 10.
        VersionCase { { 10, 0, 19045 }, { 6, 2 }, "Windows 8" }, VersionCase { { 6, 1, 7601 }, { 6, 1 }, "Windows 7" },
        // RtlGetVersion missing: counts as 0.0 build 0.
        VersionCase { { 0, 0, 0 }, { 6, 3 }, "Windows 8" }, VersionCase { { 6, 0, 6002 }, { 6, 0 }, "Windows " }));

TEST(Elevation, CancelledPromptAndOtherShellFailuresHaveTheirCodes)
{
    const auto cancelled = hostassist::elevationErrorFor(ERROR_CANCELLED);
    EXPECT_EQ(cancelled.code, "UAC_CANCELLED");
    EXPECT_EQ(cancelled.message, "User cancelled the UAC prompt.");
    const auto denied = hostassist::elevationErrorFor(ERROR_ACCESS_DENIED);
    EXPECT_EQ(denied.code, "EXECUTION_FAILED");
    EXPECT_EQ(denied.message, "Failed to execute with error code: 5");
}

TEST(Elevation, FailuresLeaveTheProcessRunning)
{
    bool exited = false;
    hostassist::WindowsBackend::Options noModule;
    noModule.modulePath = [] { return std::optional<std::wstring>(); };
    noModule.exitProcess = [&exited](unsigned int) { exited = true; };
    const auto moduleFailure = hostassist::WindowsBackend(noModule).relaunchElevated(nullptr);
    ASSERT_TRUE(moduleFailure);
    EXPECT_EQ(moduleFailure->code, "GET_MODULE_FAILED");
    EXPECT_EQ(moduleFailure->message, "Failed to get module file name.");

    // A real ShellExecuteExW that cannot start its file.
    hostassist::WindowsBackend::Options missingFile = noModule;
    missingFile.modulePath = [] { return std::optional<std::wstring>(L"C:\\nonexistent-directory\\kelmar.exe"); };
    const auto shellFailure = hostassist::WindowsBackend(missingFile).relaunchElevated(nullptr);
    ASSERT_TRUE(shellFailure);
    EXPECT_EQ(shellFailure->code, "EXECUTION_FAILED");
    EXPECT_EQ(shellFailure->message.rfind("Failed to execute with error code: ", 0), 0u) << shellFailure->message;
    EXPECT_FALSE(exited);
}

// The exit after a relaunch comes later, from the message loop of the thread that made the
// call: the client handles the success reply on that thread once the call has returned.
TEST(Elevation, TheExitAfterARelaunchComesFromTheCallersMessageLoop)
{
    std::optional<unsigned int> exitCode;
    DWORD exitThread = 0;
    hostassist::WindowsBackend::Options options;
    options.exitDelay = std::chrono::milliseconds(0);
    options.exitProcess = [&](unsigned int code) {
        exitCode = code;
        exitThread = GetCurrentThreadId();
    };
    hostassist::WindowsBackend backend(options);
    backend.scheduleExitAfterRelaunch();
    EXPECT_FALSE(exitCode) << "ended inside the call";

    const UINT_PTR giveUp = SetTimer(nullptr, 0, 10000, nullptr);
    MSG message;
    while (!exitCode && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.wParam == giveUp) {
            break;
        }
        DispatchMessageW(&message);
    }
    KillTimer(nullptr, giveUp);
    ASSERT_TRUE(exitCode) << "the loop never ended the process";
    EXPECT_EQ(*exitCode, 0u);
    EXPECT_EQ(exitThread, GetCurrentThreadId());
}

// The sizes our (mingw-w64) headers give. The phone-book entry and the option list match
// the sizes the Windows SDK gives; the active-connection entry does not: mingw-w64's
// RASCONNW lacks the correlation GUID that the SDK adds from Windows 7 on (1388 bytes
// there). RasEnumConnectionsW accepts both layouts, and the walk steps by the size it
// passed, so the shorter one is used consistently.
TEST(StructureSizes, AreThoseOfOurHeaders)
{
    EXPECT_EQ(hostassist::wininet::optionListSize(), 32u);
    EXPECT_EQ(hostassist::wininet::phoneBookEntrySize(), 1048u);
    EXPECT_EQ(hostassist::WindowsBackend::activeConnectionSize(), 1372u);
    EXPECT_EQ(sizeof(PROCESSENTRY32W), 568u);
}
} // namespace
