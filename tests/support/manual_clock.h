#pragma once

#include "app/base/clock.h"
#include "app/base/completion.h"

#include <vector>

// A clock that only moves when a test says so. Sleepers wake in deadline order as
// `advance` passes their deadlines, so minutes of waiting cost no wall time.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2025, 3, 5), QTime(10, 20, 30, 123)))
        : m_now(std::move(start))
    {
    }

    [[nodiscard]] QDateTime now() const override { return m_now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds duration);
    void setNow(const QDateTime &now) { m_now = now; }
    [[nodiscard]] std::size_t sleeperCount() const { return m_sleepers.size(); }

private:
    struct Sleeper {
        QDateTime deadline;
        DoneSlot wake;
    };
    QDateTime m_now;
    std::vector<Sleeper> m_sleepers;
};
