#pragma once

// Who a Windows process is, from Win32 itself rather than from "tasklist": the full path of
// its image and whether it runs under this user's account. An image name alone is something
// any user can give a process. Qt-free, so that it is tested under Wine.

#include <cstdint>
#include <string>

namespace processidentity
{
enum class Lookup {
    found, // the process runs; see the other fields
    gone, // no process by that id runs
    failed, // the system would not say; see `error`
};

struct Result {
    Lookup lookup = Lookup::failed;
    // Empty when the process is closed to us (another user's, a protected one).
    std::wstring executablePath;
    bool ownedByThisUser = false;
    unsigned long error = 0; // the system error code when `failed`
};

[[nodiscard]] Result identify(std::uint32_t pid);
} // namespace processidentity
