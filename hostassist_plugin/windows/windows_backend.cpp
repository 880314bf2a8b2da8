#include "windows_backend.h"

#include "wininet_proxy_setter.h"

#include <windows.h>

#include <ras.h>
#include <raserror.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <utility>

namespace hostassist
{
namespace
{
// Process names are ASCII: each byte becomes one UTF-16 code unit, so a name with other
// bytes never matches a real executable name.
std::wstring widenBytes(const std::string &name)
{
    std::wstring wide;
    wide.reserve(name.size());
    for (unsigned char c : name) {
        wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

bool sameName(const wchar_t *exeFile, const std::wstring &name)
{
    return std::wcslen(exeFile) == name.size() && std::wmemcmp(exeFile, name.data(), name.size()) == 0;
}

// Walks the process snapshot and calls `visit` for each process of that exact name until it
// returns true. False when no snapshot could be taken.
template <typename Visit> bool forEachNamed(const std::string &processName, Visit visit)
{
    const std::wstring name = widenBytes(processName);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof(entry);
    if (Process32FirstW(snapshot, &entry)) {
        do {
            if (sameName(entry.szExeFile, name) && visit(entry)) {
                break;
            }
        } while (Process32NextW(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return true;
}

std::optional<std::wstring> realModulePath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A full buffer means the path was cut short; starting that would start something else.
    if (length == 0 || length >= MAX_PATH) {
        return std::nullopt;
    }
    return std::wstring(path, length);
}

OsVersion reportedVersion()
{
    using RtlGetVersionFunction = LONG(WINAPI *)(OSVERSIONINFOW *);
    OsVersion version;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) {
        return version;
    }
    auto *rtlGetVersion
        = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion) {
        return version;
    }
    OSVERSIONINFOW info {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtlGetVersion(&info) != 0) {
        return version;
    }
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    return version;
}

// The exit that a relaunch scheduled. A thread timer carries no user data, and one pending exit
// is all a process can have.
std::function<void(unsigned int)> g_pendingExit;

void CALLBACK pendingExitDue(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (auto exit = std::exchange(g_pendingExit, nullptr)) {
        exit(0);
    }
}

bool verifyAtLeast(unsigned long major, unsigned long minor, unsigned short servicePackMajor)
{
    OSVERSIONINFOEXW info {};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = servicePackMajor;
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}
} // namespace

std::string platformVersionText(
    const OsVersion &reported, const std::function<bool(unsigned long, unsigned long, unsigned short)> &atLeast)
{
    std::string text = "Windows ";
    if (reported.major > 10 || (reported.major == 10 && reported.build >= 22000)) {
        return text + "11+";
    }
    if (atLeast(10, 0, 0)) {
        return text + "10+";
    }
    if (atLeast(6, 2, 0)) {
        return text + "8";
    }
    if (atLeast(6, 1, 0)) {
        return text + "7";
    }
    return text;
}

ElevationError elevationErrorFor(unsigned long lastError)
{
    if (lastError == ERROR_CANCELLED) {
        return ElevationError { kUacCancelled, kUacCancelledMessage };
    }
    return ElevationError { kExecutionFailed, executionFailedMessage(static_cast<long>(lastError)) };
}

WindowsBackend::WindowsBackend()
    : WindowsBackend(Options {})
{
}

WindowsBackend::WindowsBackend(Options options)
    : m_options(std::move(options))
{
    if (!m_options.modulePath) {
        m_options.modulePath = realModulePath;
    }
    if (!m_options.exitProcess) {
        m_options.exitProcess = [](unsigned int code) { ExitProcess(code); };
    }
}

std::size_t WindowsBackend::activeConnectionSize() { return sizeof(RASCONNW); }

bool WindowsBackend::isDialUpEnabled()
{
    DWORD bytes = 0;
    DWORD count = 0;
    if (RasEnumConnectionsW(nullptr, &bytes, &count) != ERROR_BUFFER_TOO_SMALL) {
        return false; // no active connection: nothing is allocated
    }
    auto *connections = static_cast<RASCONNW *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    if (!connections) {
        std::fputs("HeapAlloc failed!\n", stdout);
        return false;
    }
    connections[0].dwSize = sizeof(RASCONNW);
    bool found = false;
    if (RasEnumConnectionsW(connections, &bytes, &count) == ERROR_SUCCESS) {
        for (DWORD i = 0; i < count && !found; ++i) {
            found = std::wcscmp(connections[i].szDeviceType, L"PPPoE") == 0;
        }
    }
    HeapFree(GetProcessHeap(), 0, connections);
    return found;
}

void WindowsBackend::startProxy(std::int32_t port) { wininet::setProxy(port); }

void WindowsBackend::stopProxy() { wininet::clearProxy(); }

bool WindowsBackend::isProxyEnabled() { return wininet::isProxyEnabled(); }

bool WindowsBackend::isProcessRunning(const std::string &processName)
{
    bool found = false;
    forEachNamed(processName, [&found](const PROCESSENTRY32W &) {
        found = true;
        return true;
    });
    return found;
}

void WindowsBackend::killProcess(const std::string &processName)
{
    forEachNamed(processName, [](const PROCESSENTRY32W &entry) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (!process) {
            return false; // not ours to stop: try the next one of that name
        }
        TerminateProcess(process, 0);
        CloseHandle(process);
        return true;
    });
}

void WindowsBackend::showConsole()
{
    if (HWND console = GetConsoleWindow()) {
        ShowWindow(console, SW_SHOW);
    }
}

void WindowsBackend::hideConsole()
{
    if (HWND console = GetConsoleWindow()) {
        ShowWindow(console, SW_HIDE);
    }
}

std::optional<ElevationError> WindowsBackend::relaunchElevated(void *nativeWindow)
{
    const std::optional<std::wstring> path = m_options.modulePath();
    if (!path) {
        return ElevationError { kGetModuleFailed, kGetModuleFailedMessage };
    }
    HWND parent = nativeWindow ? GetAncestor(static_cast<HWND>(nativeWindow), GA_ROOT) : nullptr;

    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof(info);
    info.hwnd = parent;
    info.lpVerb = L"runas";
    info.lpFile = path->c_str();
    info.lpParameters = L"--runas-admin";
    // From the program's own folder, as a start from its shortcut, and not from System32 where
    // an elevated start lands otherwise: the working directory decides the drive that
    // root-relative paths lie on.
    const std::size_t separator = path->find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? std::wstring() : path->substr(0, separator);
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_NORMAL;
    if (ShellExecuteExW(&info)) {
        return std::nullopt;
    }
    return elevationErrorFor(GetLastError());
}

void WindowsBackend::scheduleExitAfterRelaunch()
{
    // The engine calls the handler on the UI thread, and the client goes on with the reply on
    // that same thread once the call returns. A thread timer fires from that thread's message
    // loop, so the process ends on the UI thread after the client has handled the reply and gone
    // back to its loop: not inside the call, where the reply would never be acted on, and not
    // from a second thread, which could end the process while the UI thread holds a lock that
    // ExitProcess needs.
    g_pendingExit = m_options.exitProcess;
    if (SetTimer(nullptr, 0, static_cast<UINT>(m_options.exitDelay.count()), &pendingExitDue) == 0) {
        // Without a timer, ending now still beats leaving two instances running.
        std::exchange(g_pendingExit, nullptr)(0);
    }
}

bool WindowsBackend::isRunningAsAdmin()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(
            &ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return false;
    }
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) {
        member = FALSE;
    }
    FreeSid(administrators);
    return member != FALSE;
}

std::string WindowsBackend::platformVersion() { return platformVersionText(reportedVersion(), verifyAtLeast); }

std::unique_ptr<Backend> createPlatformBackend() { return std::make_unique<WindowsBackend>(); }
} // namespace hostassist
