/*
 * Carries SIGTERM and SIGINT from the signal handler into the Qt event loop: the handler writes
 * one byte into a socket pair, and a notifier on the other end reads it and emits
 * terminateRequested().
 */
#include "signal_guard.h"

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    // A handler may call only async-signal-safe functions; write() is one, emitting a Qt signal is
    // not.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
} // namespace

SignalGuard::SignalGuard(bool ignoreTerminate, QObject *parent)
    : QObject(parent)
{
    if (ignoreTerminate) {
        std::signal(SIGTERM, SIG_IGN);
        return;
    }
    // The pair must exist before the handlers are installed, since they write to it.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
        Q_EMIT terminateRequested();
    });
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#else
SignalGuard::SignalGuard(bool, QObject *parent)
    : QObject(parent)
{
}
#endif
