#pragma once

// Small helpers of the Windows test program.
#include "engine/host.h"
#include "engine/method_channel.h"

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>

namespace engine
{
inline void PrintTo(const EncodableValue &value, std::ostream *out) { *out << describe(value); }
} // namespace engine

namespace wintest
{
// The user's own bypass list, where Windows keeps it for the LAN settings. Wine's WinINet
// neither writes nor reports it through the per-connection options, so the tests read it
// here.
constexpr const wchar_t *kInternetSettings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

inline bool setUserBypassList(const std::wstring &list)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS) {
        return false;
    }
    const LONG status = RegSetValueExW(key, L"ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE *>(list.c_str()),
        static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

inline std::wstring userBypassList()
{
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyOverride", RRF_RT_REG_SZ, nullptr, buffer, &size)
        != ERROR_SUCCESS) {
        return {};
    }
    return buffer;
}

inline std::string narrow(const std::wstring &wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? static_cast<std::size_t>(length - 1) : 0, '\0');
    if (length > 1) {
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), length, nullptr, nullptr);
    }
    return out;
}

inline std::wstring executablePath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

// The directory of this program, where the plug-in DLL lies too.
inline std::wstring executableDirectory()
{
    const std::wstring path = executablePath();
    return path.substr(0, path.find_last_of(L"\\/"));
}

inline std::wstring executableName()
{
    const std::wstring path = executablePath();
    return path.substr(path.find_last_of(L"\\/") + 1);
}

// Calls a method from the client's side and returns the answer, which arrives during the call.
inline engine::MethodReply call(engine::Host &host, const std::string &channel, const std::string &method,
    const engine::EncodableValue &arguments = {})
{
    std::optional<engine::MethodReply> answer;
    engine::MethodChannel(host.clientMessenger(), channel)
        .invokeMethod(method, arguments,
            std::make_unique<engine::FunctionMethodResult>([&answer](const engine::MethodReply &r) { answer = r; }));
    return answer.value_or(engine::MethodReply::error("NO_ANSWER", "the call was not answered during the call"));
}

// A child process run to its end with its standard output and error captured.
struct ChildRun {
    bool finished = false;
    unsigned long exitCode = 0;
    std::string output;
};

inline ChildRun runCapturingOutput(std::wstring commandLine, const std::wstring &directory, unsigned long timeoutMs)
{
    ChildRun run;
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return run;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process {};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
        directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    CloseHandle(writeEnd); // the child holds the only write end now: reading ends when it does
    if (!started) {
        CloseHandle(readEnd);
        return run;
    }
    CloseHandle(process.hThread);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        run.output.append(buffer, got);
    }
    CloseHandle(readEnd);
    run.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!run.finished) {
        TerminateProcess(process.hProcess, 99);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    return run;
}

inline bool loadPlugin(engine::Host &host, std::string *error = nullptr)
{
    const auto result = host.loadPlugin(
        narrow(executableDirectory()), "hostassist_plugin", "HostAssistPluginCApiRegisterWithRegistrar", "hostassist");
    if (error) {
        *error = result.error;
    }
    return result.loaded;
}
} // namespace wintest
