#pragma once

#include "app/base/clock.h"

#include <QCoroTimer>

// Real time for "now", but every wait shortened by a factor: for tests where a real peer
// (the development core) answers on the event loop while the code under test pauses for
// seconds between steps.
class ScaledClock final : public Clock
{
public:
    explicit ScaledClock(int divisor = 50)
        : m_divisor(divisor)
    {
    }

    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime(); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await QCoro::sleepFor(duration / m_divisor); }

private:
    int m_divisor;
};
