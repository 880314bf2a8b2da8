#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Measures a delay the way the development core can: the time a TCP connection to the
// proxy's own server and port takes to open. Loopback servers only.
namespace latency
{
// `done` gets the delay in milliseconds, or -1 and the reason.
void measure(const QString &host, int port, int timeoutMs, QObject *context,
    std::function<void(int delayMs, const QString &error)> done);
} // namespace latency
