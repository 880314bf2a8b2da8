#include "console_interrupt.h"

#include <windows.h>

namespace consoleinterrupt
{
namespace
{
// The Ctrl+C goes to every process attached to the console, this one too, on a thread of its
// own and after the call has returned. This handler takes it for as long as the process lives.
// A handler function, unlike the "ignore Ctrl+C" setting, is not passed on to the processes
// started later, so the next core still hears its own Ctrl+C.
BOOL WINAPI swallowInterrupt(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }
} // namespace

bool interrupt(unsigned long pid)
{
    static const bool handled = SetConsoleCtrlHandler(swallowInterrupt, TRUE) != FALSE;
    if (!handled || !AttachConsole(pid)) {
        return false;
    }
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
    FreeConsole();
    return sent;
}
} // namespace consoleinterrupt
