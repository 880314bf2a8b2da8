#include "process_identity.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace processidentity
{
namespace
{
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user SID of a process token; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE process)
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) {
        return {};
    }
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return {};
    }
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    return buffer;
}

bool sameUser(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.empty() || b.empty()) {
        return false;
    }
    const auto *left = reinterpret_cast<const TOKEN_USER *>(a.data());
    const auto *right = reinterpret_cast<const TOKEN_USER *>(b.data());
    return EqualSid(left->User.Sid, right->User.Sid) != FALSE;
}
} // namespace

Result identify(std::uint32_t pid)
{
    Result result;
    if (pid == 0) {
        result.lookup = Lookup::gone;
        return result;
    }
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_PARAMETER) {
            result.lookup = Lookup::gone;
        } else if (error == ERROR_ACCESS_DENIED) {
            // It runs, and it is closed to us: not ours to stop.
            result.lookup = Lookup::found;
        } else {
            result.error = error;
        }
        return result;
    }
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.get(), &exitCode) && exitCode != STILL_ACTIVE) {
        result.lookup = Lookup::gone;
        return result;
    }
    result.lookup = Lookup::found;
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) {
        path.resize(length);
        result.executablePath = std::move(path);
    }
    result.ownedByThisUser = sameUser(tokenUser(process.get()), tokenUser(GetCurrentProcess()));
    return result;
}
} // namespace processidentity
