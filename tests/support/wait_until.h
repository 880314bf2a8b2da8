#pragma once

#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <functional>

// Polls `done` until it holds or the time runs out, without an event loop: for tests that
// watch other processes (a program, Wine, an X server) from outside.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout,
    std::chrono::milliseconds interval = std::chrono::milliseconds(250))
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(interval.count()));
    }
    return true;
}
