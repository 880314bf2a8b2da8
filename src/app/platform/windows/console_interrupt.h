#pragma once

// Asks a console program to end as a Ctrl+C at its console would: the one request such a
// program hears, since it has no window for a close message. Qt-free.
namespace consoleinterrupt
{
// Sends Ctrl+C to the console of process `pid`, which this process attaches to for the moment
// of sending. False when that console cannot be reached (the process is gone, or this process
// has a console of its own).
bool interrupt(unsigned long pid);
} // namespace consoleinterrupt
