#pragma once

#include <QString>

// The core's own log file, {log directory}/devcore.log: one line per request received and
// per reply or event sent, so tests can see exactly what crossed the wire.
namespace devlog
{
void open(const QString &directory);
void line(const QString &text);
} // namespace devlog
