#include "app/platform/fatal_message.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

#include <thread>

namespace fatalmessage
{
void show(const QString &title, const QString &text, std::function<void()> closed)
{
    // The shell's message box runs its own modal loop; on a thread of its own it leaves the
    // program's event loop free, and the process's end takes it down if the program ends first.
    std::thread([title, text, closed = std::move(closed)]() mutable {
        MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.utf16()), reinterpret_cast<LPCWSTR>(title.utf16()),
            MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, std::move(closed), Qt::QueuedConnection);
        }
    }).detach();
}
} // namespace fatalmessage
