#pragma once

// Which Windows messages the "window_ext" channel reports. Qt-free, so that the Windows
// cross-build tests it; the client's native event filter feeds it every message.
#include <cstdint>
#include <optional>
#include <string>

namespace windowext
{
// The message id Windows broadcasts to top-level windows when the taskbar is created again.
unsigned int taskbarCreatedMessage();

// "taskbarCreated", "shouldTerminate" (the session is ending), or nothing.
std::optional<std::string> methodForMessage(unsigned int message, std::uintptr_t wParam, unsigned int taskbarCreated);
} // namespace windowext
