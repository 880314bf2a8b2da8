/*
 * Pins down how byte counts become display text and how upload, download and allowance values
 * become one usage summary. Each table-driven test feeds rows of input and expected output through
 * the same call and labels a failure with the row's name or byte count. The allowance rows hold
 * the counters simple and vary the allowance; the counter rows do the reverse, so a failing row
 * points at one input.
 */
#include "app/modules/dashboard/controllers/traffic_allowance.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = kKiB * 1024;
// 2^20 * 2^20 * 2^10 = 2^50, the largest value a text allowance may have before it counts as
// unlimited.
constexpr qint64 kPiB = kMiB * kMiB * kKiB;

std::string text(const QString &value) { return value.toStdString(); }
} // namespace

TEST(TrafficFormat, EachUnitStartsAtItsPowerOf1024AndPetabytesDoNotRollOver)
{
    // Negative counts are shown as zero. PB is the last unit, so 2^60 bytes stays 2^60 / 2^50 =
    // 1024.00 PB.
    const std::vector<std::pair<qint64, const char *>> cases {
        { -1, "0 B" },
        { 0, "0 B" },
        { 1, "1 B" },
        { kKiB - 1, "1023 B" },
        { kKiB, "1.00 KB" },
        { 1536, "1.50 KB" },
        // Just under a unit stays in the smaller one, rounded up to 1024.00.
        { kMiB - 1, "1024.00 KB" },
        { kMiB, "1.00 MB" },
        { kPiB - 1, "1024.00 TB" },
        { kPiB, "1.00 PB" },
        { qint64(1) << 60, "1024.00 PB" },
    };
    for (const auto &[bytes, expected] : cases) {
        EXPECT_EQ(text(traffic_allowance::formatTraffic(bytes)), expected) << bytes;
    }
}

TEST(TrafficAllowance, NothingIsShownWhileACounterIsMissingOrNull)
{
    // The value is arbitrary: the last check shows that it yields a result in all three positions,
    // so the empty results come from the missing or null argument.
    const Json some = 1;
    EXPECT_FALSE(traffic_allowance::describe(std::nullopt, some, some));
    EXPECT_FALSE(traffic_allowance::describe(some, std::nullopt, some));
    EXPECT_FALSE(traffic_allowance::describe(some, some, std::nullopt));
    EXPECT_FALSE(traffic_allowance::describe(some, Json(nullptr), some));
    EXPECT_TRUE(traffic_allowance::describe(some, some, some));
}

TEST(TrafficAllowance, AllowanceAndShare)
{
    struct Case {
        const char *name;
        Json allowance;
        qint64 used;
        const char *total;
        const char *percent;
    };
    // The 2^50 limit applies to texts only: 2^51 as an integer stays a real allowance, and 2^50
    // used of it is 50.0%. An unlimited row shows 0.1% whether 0 or 5 bytes are used. For 2047.9
    // the allowance becomes 2047, and 1023 / 2047 = 49.98% rounds to 50.0%.
    const std::vector<Case> cases {
        { "a text exactly at 2^50 is an allowance", "1125899906842624", 0, "1.00 PB", "0.0%" },
        { "a text one above 2^50 is unlimited", "1125899906842625", 5, "无限制", "0.1%" },
        { "leading zeros do not make a text larger", "0001125899906842624", 0, "1.00 PB", "0.0%" },
        { "a signed, padded text above 2^50 is unlimited", " +1125899906842625 ", 0, "无限制", "0.1%" },
        { "a text too long for 64 bits is unlimited", "99999999999999999999999", 0, "无限制", "0.1%" },
        { "a negative text is no allowance", "-1125899906842625", 0, "0 B", "0.0%" },
        { "an integer above 2^50 is an ordinary allowance", Json(qint64(1) << 51), kPiB, "2.00 PB", "50.0%" },
        { "a text that is no integer gives 0", "12.5", 10, "0 B", "0.0%" },
        { "another kind gives 0", true, 10, "0 B", "0.0%" },
        { "a fraction is truncated", 2047.9, 1023, "2.00 KB", "50.0%" },
        { "an allowance below 1 shares nothing", 0, 1024, "0 B", "0.0%" },
        { "an allowance of 1 is a real one", 1, 1, "1 B", "100.0%" },
        { "the share rounds to one decimal", 3, 2, "3 B", "66.7%" },
        { "the share may pass 100%", 2, 3, "2 B", "150.0%" },
    };
    for (const Case &c : cases) {
        // All usage goes in as upload with a download of 0, so the sum equals c.used.
        const auto display = traffic_allowance::describe(Json(c.used), Json(0), c.allowance);
        // Must be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(display) << c.name;
        EXPECT_EQ(text(display->total), c.total) << c.name;
        EXPECT_EQ(text(display->percent), c.percent) << c.name;
        EXPECT_EQ(display->used, traffic_allowance::formatTraffic(c.used)) << c.name;
    }
}

TEST(TrafficAllowance, UsedTrafficAndUnreadableCounters)
{
    struct Case {
        const char *name;
        Json upload;
        Json download;
        const char *used;
        bool uploadUnreadable;
        bool downloadUnreadable;
    };
    // Each counter is truncated before adding: 1.9 and 1022.9 give 1 + 1022 = 1023, not 1024. Only
    // a text that fails to parse sets its flag; an array or object counts 0 silently.
    const std::vector<Case> cases {
        { "integers add up", 512, 512, "1.00 KB", false, false },
        { "decimal texts are read", "1000", "24", "1.00 KB", false, false },
        { "fractions are truncated", 1.9, 1022.9, "1023 B", false, false },
        { "an unreadable upload counts 0", "abc", 100, "100 B", true, false },
        { "a fraction in a text is unreadable", "1024.9", 1024.9, "1.00 KB", true, false },
        { "an unreadable download is left out", 100, "xyz", "100 B", false, true },
        { "both unreadable", "x", "y", "0 B", true, true },
        { "a download of another kind adds nothing", 100, Json::array(), "100 B", false, false },
        { "an upload of another kind counts 0", Json::object(), 100, "100 B", false, false },
    };
    for (const Case &c : cases) {
        const auto display = traffic_allowance::describe(c.upload, c.download, Json(kMiB));
        ASSERT_TRUE(display) << c.name;
        EXPECT_EQ(text(display->used), c.used) << c.name;
        EXPECT_EQ(display->uploadUnreadable, c.uploadUnreadable) << c.name;
        EXPECT_EQ(display->downloadUnreadable, c.downloadUnreadable) << c.name;
    }
}
