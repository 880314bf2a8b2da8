// The Windows test program. Besides the tests it has four roles: "--job-holder" plays the
// client that holds the kill-on-close job (job_object_test.cpp); and two roles for the elevated-restart
// test: "--elevation-probe" asks the real plug-in to restart this program elevated and then
// behaves as the client does, reporting on standard output what it got to see; "--runas-admin"
// is the restarted instance, which leaves a mark beside the program naming its working directory.
// For the client's end-to-end test, "--announce-colour-set-change" tells every window that the
// user switched between light and dark, and "--version-of <file> <report>" writes the version
// resource of a program as Windows reads it (Explorer, Task Manager, the UAC prompt).
#include "windows_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void report(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int runElevationProbe()
{
    // This thread's message queue, as a UI thread has one from the start.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    engine::Host host;
    std::string error;
    if (!wintest::loadPlugin(host, &error)) {
        report("load failed: " + error);
        return 3;
    }
    // The answer is taken in during the call, and acted on only once the call has returned:
    // that is where the client's coroutine resumes, gives true and logs its success line.
    std::optional<engine::MethodReply> answer;
    engine::MethodChannel(host.clientMessenger(), "hostassist")
        .invokeMethod("runAsAdministrator", {},
            std::make_unique<engine::FunctionMethodResult>(
                [&answer](const engine::MethodReply &reply) { answer = reply; }));
    if (!answer) {
        report("no answer");
        return 5;
    }
    if (answer->kind != engine::MethodReply::Kind::success) {
        report("error " + answer->errorCode + " " + answer->errorMessage.value_or(""));
        return 6;
    }
    report("client saw success");

    // Then the UI thread goes back to its message loop, as the client's does; the plug-in's
    // exit has to come from there. Something posted after the call must still be handled.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    const UINT_PTR giveUp = SetTimer(nullptr, 0, 30000, nullptr);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_APP) {
            report("event loop running");
        } else if (message.message == WM_TIMER && message.wParam == giveUp) {
            report("still running");
            return 4; // the plug-in did not end the process
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 7;
}

// Beside the program, with the directory it was started in.
int markElevatedInstance()
{
    wchar_t directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    std::ofstream(std::filesystem::path(wintest::executableDirectory() + L"\\elevated-instance.txt"))
        << wintest::narrow(std::wstring(directory, length));
    return 0;
}

// What Windows sends every top-level window when the user switches between light and dark.
int announceColourSetChange()
{
    DWORD_PTR answer = 0;
    const LRESULT sent = SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
        reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 5000, &answer);
    return sent != 0 ? 0 : 1;
}

// "Name=value" lines for the fixed version and the strings of the US English Unicode block.
int reportVersionOf(const char *file, const char *reportPath)
{
    const std::wstring path(file, file + std::strlen(file));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        return 1;
    }
    std::ofstream out(reportPath, std::ios::binary);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed) {
        out << "Fixed=" << HIWORD(fixed->dwFileVersionMS) << '.' << LOWORD(fixed->dwFileVersionMS) << '.'
            << HIWORD(fixed->dwFileVersionLS) << '.' << LOWORD(fixed->dwFileVersionLS) << '\n';
    }
    // The texts lie in the table of the first language the resource lists, as Explorer reads them:
    // 040904B0 for the program, the installer's own language for the installer.
    wchar_t table[9] = L"040904B0";
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation *translations = nullptr;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations), &length)
        && translations && length >= sizeof(Translation)) {
        std::swprintf(table, 9, L"%04X%04X", translations->language, translations->codePage);
    }
    for (const wchar_t *name : { L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
             L"OriginalFilename" }) {
        wchar_t *value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
        if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void **>(&value), &length) && value) {
            const std::wstring text(value);
            out << std::string(name, name + std::wcslen(name)) << '=' << std::string(text.begin(), text.end()) << '\n';
        }
    }
    return out ? 0 : 1;
}
} // namespace

// The client's role in the job-object test (job_object_test.cpp).
int runJobHolder();

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--job-holder") == 0) {
        return runJobHolder();
    }
    if (argc == 2 && std::strcmp(argv[1], "--elevation-probe") == 0) {
        return runElevationProbe();
    }
    if (argc == 2 && std::strcmp(argv[1], "--runas-admin") == 0) {
        return markElevatedInstance();
    }
    if (argc == 2 && std::strcmp(argv[1], "--announce-colour-set-change") == 0) {
        return announceColourSetChange();
    }
    if (argc == 4 && std::strcmp(argv[1], "--version-of") == 0) {
        return reportVersionOf(argv[2], argv[3]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const auto *unit = ::testing::UnitTest::GetInstance();
    std::printf("%d passed, %d failed\n", unit->successful_test_count(), unit->failed_test_count());
    return result;
}
