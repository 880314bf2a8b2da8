#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>

// The one source of "now" and of waiting. Every delay, cool-down and cache age in the
// program goes through a Clock so that tests can swap in a manual one and spend no wall time.
class Clock
{
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual QDateTime now() const = 0;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;

    // The real clock, backed by the event loop's timers.
    static Clock &system();
};

class SystemClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
};
