/*
 * Parks sleeping coroutines on a list of deadlines and completes them one by one as a test moves
 * the time forward.
 */
#include "manual_clock.h"

#include <algorithm>

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0) {
        co_return;
    }
    DoneSlot wake;
    m_sleepers.push_back({ m_now.addMSecs(duration.count()), wake });
    co_await wake;
}

void ManualClock::advance(std::chrono::milliseconds duration)
{
    const QDateTime target = m_now.addMSecs(duration.count());
    for (;;) {
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(),
            [](const Sleeper &a, const Sleeper &b) { return a.deadline < b.deadline; });
        if (next == m_sleepers.end() || next->deadline > target) {
            break;
        }
        // Time steps to the deadline before the wake-up, so in advance(5 s) a sleeper due after 2
        // s sees 2 s passed; max stops it going back after setNow.
        m_now = std::max(m_now, next->deadline);
        // Copied out and erased first, because waking may push to the vector and invalidate next.
        DoneSlot wake = next->wake;
        m_sleepers.erase(next);
        // Waking may add new sleepers; the loop picks them up if they fall inside the step.
        wake.complete(Done {});
    }
    m_now = target;
}
