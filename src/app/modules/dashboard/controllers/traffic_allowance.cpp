/*
 * Turns three loosely typed JSON counters into the texts for used traffic, total and percentage.
 * Each counter is first reduced to a 64-bit integer; the allowance takes its own path, because a
 * text there may be longer than 64 bits hold and may stand for no limit at all. Counters that
 * can't be read don't stop the result: they are left at 0 or out of the sum, and the unreadable
 * texts among upload and download are flagged for the caller.
 */
#include "traffic_allowance.h"

#include <QRegularExpression>

#include <QCoreApplication>
#include <cmath>

namespace traffic_allowance
{
namespace
{
// `otherKind` covers values that are neither number nor string, such as a boolean or an object;
// describe() doesn't flag those as unreadable.
enum class Parsed { ok, unparsable, otherKind };

// A traffic counter: integers as they are, other numbers truncated, decimal texts parsed.
Parsed readCounter(const Json &value, qint64 &out)
{
    if (value.is_number_integer()) {
        out = value.get<qint64>();
        return Parsed::ok;
    }
    if (value.is_number_float()) {
        out = static_cast<qint64>(std::trunc(value.get<double>()));
        return Parsed::ok;
    }
    if (value.is_string()) {
        bool ok = false;
        out = QString::fromStdString(value.get<std::string>()).toLongLong(&ok, 10);
        if (!ok) {
            out = 0;
        }
        return ok ? Parsed::ok : Parsed::unparsable;
    }
    out = 0;
    return Parsed::otherKind;
}

// A decimal text of any length compared with 2^50 without overflowing.
bool exceedsUnlimitedThreshold(const QString &digits)
{
    // With leading zeros gone, the longer text is the larger number, and texts of equal length
    // compare like numbers character by character. The threshold 1125899906842624 has 16 digits,
    // so any 17-digit text exceeds it.
    static const QString kThreshold = QString::number(kUnlimitedThreshold);
    QString trimmed = digits;
    while (trimmed.size() > 1 && trimmed.startsWith(QLatin1Char('0'))) {
        trimmed.remove(0, 1);
    }
    if (trimmed.size() != kThreshold.size()) {
        return trimmed.size() > kThreshold.size();
    }
    return trimmed > kThreshold;
}

bool present(const std::optional<Json> &value) { return value.has_value() && !value->is_null(); }
} // namespace

std::optional<Display> describe(
    const std::optional<Json> &upload, const std::optional<Json> &download, const std::optional<Json> &allowance)
{
    if (!present(allowance) || !present(upload) || !present(download)) {
        return std::nullopt;
    }
    Display display;
    qint64 uploaded = 0;
    display.uploadUnreadable = readCounter(*upload, uploaded) == Parsed::unparsable;
    qint64 downloaded = 0;
    // Starts as the upload alone, so a download that can't be read leaves it at that.
    qint64 used = uploaded;
    switch (readCounter(*download, downloaded)) {
    case Parsed::ok:
        used = uploaded + downloaded;
        break;
    case Parsed::unparsable:
        display.downloadUnreadable = true;
        break;
    case Parsed::otherKind:
        break;
    }

    qint64 allowed = 0;
    bool unlimited = false;
    const Json &transfer = *allowance;
    if (transfer.is_string()) {
        const QString text = QString::fromStdString(transfer.get<std::string>()).trimmed();
        static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
        if (kInteger.match(text).hasMatch()) {
            const bool negative = text.startsWith(QLatin1Char('-'));
            const QString digits = text.startsWith(QLatin1Char('+')) || negative ? text.mid(1) : text;
            // A text with a minus sign is kept from the digit comparison, which sees no sign and
            // would take a large negative number for unlimited.
            if (!negative && exceedsUnlimitedThreshold(digits)) {
                unlimited = true;
            } else {
                allowed = text.toLongLong();
            }
        }
    } else if (transfer.is_number()) {
        // A JSON number doesn't reach the unlimited branch: 2^51 as a number shows as "2.00 PB".
        readCounter(transfer, allowed);
    }

    display.used = formatTraffic(used);
    display.total = unlimited ? QCoreApplication::translate("TrafficAllowance", "无限制") : formatTraffic(allowed);
    if (unlimited) {
        display.percent = QStringLiteral("0.1%");
    } else if (allowed < 1) {
        // Also the case of an allowance text that is no integer, which leaves `allowed` at 0; the
        // division below needs at least 1.
        display.percent = QStringLiteral("0.0%");
    } else {
        display.percent = QString::number(static_cast<double>(used) / static_cast<double>(allowed) * 100.0, 'f', 1)
            + QLatin1Char('%');
    }
    return display;
}

QString formatTraffic(qint64 bytes)
{
    if (bytes < 1) {
        return QStringLiteral("0 B");
    }
    static const char *const kUnits[] = { "B", "KB", "MB", "GB", "TB", "PB" };
    double value = static_cast<double>(bytes);
    int divisions = 0;
    // Stops at PB, the last entry of kUnits, so 2^60 bytes read "1024.00 PB".
    while (value >= 1024.0 && divisions < 5) {
        value /= 1024.0;
        ++divisions;
    }
    if (divisions == 0) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 2), QLatin1String(kUnits[divisions]));
}
} // namespace traffic_allowance
