#pragma once

#include "app/models/json.h"

#include <QString>

#include <optional>

// What the account card shows of the plan's traffic, worked out from the user record's
// counters: "u" and "d" the bytes uploaded and downloaded, "transfer_enable" the allowance.
// A counter is an integer, another number (truncated) or a decimal text.
namespace traffic_allowance
{
// An allowance given as text above 2^50 bytes means an unlimited account.
inline constexpr qint64 kUnlimitedThreshold = qint64(1) << 50;

struct Display {
    QString used;
    QString total;
    QString percent;
    // A counter given as a text that is no decimal integer: the upload counts 0, the
    // download is left out. The caller reports these.
    bool uploadUnreadable = false;
    bool downloadUnreadable = false;
};

// None when one of the three counters is absent or null: the card keeps its texts then.
[[nodiscard]] std::optional<Display> describe(
    const std::optional<Json> &upload, const std::optional<Json> &download, const std::optional<Json> &allowance);

// Bytes in the largest unit up to PB that leaves at least 1, two decimals past bytes:
// "0 B", "1023 B", "1.50 KB".
[[nodiscard]] QString formatTraffic(qint64 bytes);
} // namespace traffic_allowance
