#include "clock.h"

#include <QCoroTimer>

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0) {
        co_return;
    }
    co_await QCoro::sleepFor(duration);
}

Clock &Clock::system()
{
    static SystemClock instance;
    return instance;
}
