// Who a process is, asked of Win32 under Wine: the full path of its image and whether it runs
// as this user. A copy of the sleeper named like the core, in another folder, answers with its
// own path: the name alone never makes a process ours.
#include "app/platform/windows/process_identity.h"
#include "windows_support.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace
{
std::wstring lower(std::wstring text)
{
    for (auto &c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

// Wine spells a path as Windows does, but its drive letter's case may differ from ours.
bool samePath(const std::wstring &a, const std::wstring &b) { return lower(a) == lower(b); }

TEST(ProcessIdentity, NamesTheFullImagePathAndTheOwnerOfALiveProcess)
{
    const auto self = processidentity::identify(GetCurrentProcessId());
    ASSERT_EQ(self.lookup, processidentity::Lookup::found);
    EXPECT_TRUE(samePath(self.executablePath, wintest::executablePath())) << wintest::narrow(self.executablePath);
    EXPECT_TRUE(self.ownedByThisUser);

    // The sleeper copied under the core's name into a folder of its own.
    const std::wstring folder = wintest::executableDirectory() + L"\\identity-probe";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring impostor = folder + L"\\libclash-helper.exe";
    ASSERT_TRUE(
        CopyFileW((wintest::executableDirectory() + L"\\hostassist_sleeper.exe").c_str(), impostor.c_str(), FALSE));
    std::wstring command = L"\"" + impostor + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child {};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    CloseHandle(child.hThread);
    const auto running = processidentity::identify(child.dwProcessId);
    EXPECT_EQ(running.lookup, processidentity::Lookup::found);
    EXPECT_TRUE(samePath(running.executablePath, impostor)) << wintest::narrow(running.executablePath);
    EXPECT_TRUE(running.ownedByThisUser);

    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, 10000);
    // Still open through our handle, but ended: gone, not found.
    EXPECT_EQ(processidentity::identify(child.dwProcessId).lookup, processidentity::Lookup::gone);
    CloseHandle(child.hProcess);
    DeleteFileW(impostor.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(ProcessIdentity, APidThatNamesNoProcessIsGone)
{
    // Process ids are multiples of four; this one is far beyond any Wine hands out.
    for (const std::uint32_t pid : { 0u, 0x7ffffff0u }) {
        EXPECT_EQ(processidentity::identify(pid).lookup, processidentity::Lookup::gone) << pid;
    }
}
} // namespace
