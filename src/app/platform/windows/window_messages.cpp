#include "window_messages.h"

#include <windows.h>

namespace windowext
{
unsigned int taskbarCreatedMessage()
{
    static const unsigned int id = RegisterWindowMessageW(L"TaskbarCreated");
    return id;
}

std::optional<std::string> methodForMessage(unsigned int message, std::uintptr_t wParam, unsigned int taskbarCreated)
{
    if (taskbarCreated != 0 && message == taskbarCreated) {
        return std::string("taskbarCreated");
    }
    // WM_QUERYENDSESSION only asks, and another program may still cancel the log-off; a
    // WM_ENDSESSION with a true wParam is the decision.
    if (message == WM_ENDSESSION && wParam != 0) {
        return std::string("shouldTerminate");
    }
    return std::nullopt;
}
} // namespace windowext
