#pragma once

#include <QString>

#include <functional>

namespace fatalmessage
{
// Shows why the program cannot start in the system's own message box, apart from the window
// that the failure may have left unusable. The event loop goes on while it shows; `closed` is
// called from it once the box is closed.
void show(const QString &title, const QString &text, std::function<void()> closed);
} // namespace fatalmessage
