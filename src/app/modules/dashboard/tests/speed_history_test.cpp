// The speed graph's minute of samples and the round scale its axis reads.

#include "app/modules/dashboard/controllers/speed_history.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
constexpr qint64 kKB = 1024;
constexpr qint64 kMB = 1024 * 1024;

TEST(SpeedHistory, TheScaleIsTheFirstRoundFigureAtOrAboveThePeak)
{
    struct Case {
        qint64 peak;
        qreal scale;
        const char *text;
        const char *half;
    };
    for (const Case &c : {
             Case { 0, kKB, "1 KB/s", "512 B/s" }, // idle: flat lines at the bottom
             Case { 900, kKB, "1 KB/s", "512 B/s" },
             Case { kKB, kKB, "1 KB/s", "512 B/s" }, // the last peak a scale holds
             Case { kKB + 1, 2 * kKB, "2 KB/s", "1 KB/s" }, // and the first it does not
             Case { 3 * kKB, 5 * kKB, "5 KB/s", "2.5 KB/s" },
             Case { 499 * kKB, 500 * kKB, "500 KB/s", "250 KB/s" },
             Case { 501 * kKB, kMB, "1 MB/s", "512 KB/s" }, // not "1000 KB/s"
             Case { 15 * kMB / 10, 2 * kMB, "2 MB/s", "1 MB/s" },
             Case { 120 * kMB, 200 * kMB, "200 MB/s", "100 MB/s" },
         }) {
        EXPECT_EQ(SpeedHistory::roundScale(c.peak), c.scale) << c.peak;
        EXPECT_EQ(SpeedHistory::axisText(c.scale), QString::fromUtf8(c.text)) << c.peak;
        EXPECT_EQ(SpeedHistory::axisText(c.scale / 2), QString::fromUtf8(c.half)) << c.peak;
    }
}

TEST(SpeedHistory, KeepsTheLastMinuteScaledToItsPeakAndClears)
{
    SpeedHistory history;
    QSignalSpy changed(&history, &SpeedHistory::changed);
    // A spike among quiet readings sets the scale while it is in the minute.
    history.append(100, 200);
    history.append(3 * kMB, 50);
    for (int i = 0; i < 58; ++i) {
        history.append(0, 0);
    }
    ASSERT_EQ(history.uploads().size(), 60);
    EXPECT_EQ(history.uploads().at(1), 3.0 * kMB);
    EXPECT_EQ(history.downloads().front(), 200);
    EXPECT_EQ(history.scale(), 5.0 * kMB);
    EXPECT_EQ(history.description(), QStringLiteral("当前上传 0 B/s，下载 0 B/s；最近一分钟峰值 3.0 MB/s"));

    // Two more: the oldest and then the spike leave the minute.
    history.append(kKB, 2 * kKB);
    EXPECT_EQ(history.uploads().size(), 60);
    EXPECT_EQ(history.scale(), 5.0 * kMB);
    history.append(kKB, 2 * kKB);
    EXPECT_EQ(history.uploads().front(), 0);
    EXPECT_EQ(history.scale(), 2.0 * kKB);
    EXPECT_EQ(history.downloads().back(), 2.0 * kKB);
    EXPECT_EQ(changed.count(), 62);

    history.clear();
    EXPECT_TRUE(history.uploads().isEmpty());
    EXPECT_EQ(history.scale(), kKB);
    history.clear();
    EXPECT_EQ(changed.count(), 63) << "clearing nothing changes nothing";
    history.append(-5, -1);
    EXPECT_EQ(history.uploads(), QList<qreal> { 0 }) << "a negative reading is none";
}
} // namespace
