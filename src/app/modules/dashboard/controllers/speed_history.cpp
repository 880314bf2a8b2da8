/*
 * Turns a sliding window of speed samples into what a graph draws: two series, a rounded scale
 * with its axis texts, and a spoken summary. Appending trims the window, recomputes the scale from
 * the highest value still in it and signals last, so a listener that reads back on the signal
 * finds samples and scale in agreement. Clearing keeps the same order.
 */
#include "speed_history.h"

#include "app/core/clash_manager.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>

namespace
{
constexpr std::array<const char *, 4> kUnits { "B/s", "KB/s", "MB/s", "GB/s" };
}

SpeedHistory::SpeedHistory(QObject *parent)
    : QObject(parent)
{
}

void SpeedHistory::append(qint64 upload, qint64 download)
{
    // Negative readings are stored as 0, so peak() and roundScale() work on values from 0 up.
    m_samples.push_back(Sample { std::max<qint64>(upload, 0), std::max<qint64>(download, 0) });
    while (m_samples.size() > static_cast<std::size_t>(kCapacity)) {
        m_samples.pop_front();
    }
    m_scale = roundScale(peak());
    Q_EMIT changed();
}

void SpeedHistory::clear()
{
    // An empty history has nothing to redraw and its scale is already 1024, the value
    // roundScale(0) gives, so no signal goes out.
    if (m_samples.empty()) {
        return;
    }
    m_samples.clear();
    m_scale = roundScale(0);
    Q_EMIT changed();
}

QList<qreal> SpeedHistory::uploads() const
{
    QList<qreal> values;
    values.reserve(static_cast<qsizetype>(m_samples.size()));
    for (const Sample &sample : m_samples) {
        values.append(static_cast<qreal>(sample.upload));
    }
    return values;
}

QList<qreal> SpeedHistory::downloads() const
{
    QList<qreal> values;
    values.reserve(static_cast<qsizetype>(m_samples.size()));
    for (const Sample &sample : m_samples) {
        values.append(static_cast<qreal>(sample.download));
    }
    return values;
}

qint64 SpeedHistory::peak() const
{
    qint64 highest = 0;
    for (const Sample &sample : m_samples) {
        highest = std::max({ highest, sample.upload, sample.download });
    }
    return highest;
}

qreal SpeedHistory::roundScale(qint64 peak)
{
    qreal unit = 1;
    std::size_t index = 0;
    // A peak of 1,800,000 passes 1024 and 1,048,576, which makes the unit MB/s and leaves 1.72 in
    // it; the first step not below that is 2, so the result is 2,097,152.
    while (index + 1 < kUnits.size() && static_cast<qreal>(peak) >= unit * 1024) {
        unit *= 1024;
        ++index;
    }
    const qreal inUnit = static_cast<qreal>(peak) / unit;
    // Up to 500 of a unit; above that the next unit's 1 (1000 KB/s reads worse than 1 MB/s).
    const bool lastUnit = index + 1 == kUnits.size();
    // A peak of 600 KB/s is above each step up to 500 and leaves the loop for 1 MB/s. GB/s has no
    // next unit, so there the decade keeps growing until a step fits.
    for (qreal decade = 1; lastUnit || decade <= 100; decade *= 10) {
        for (const qreal step : { 1.0, 2.0, 5.0 }) {
            if (step * decade >= inUnit) {
                return std::max<qreal>(step * decade * unit, 1024);
            }
        }
    }
    return unit * 1024;
}

QString SpeedHistory::axisText(qreal bytesPerSecond)
{
    qreal unit = 1;
    std::size_t index = 0;
    while (index + 1 < kUnits.size() && bytesPerSecond >= unit * 1024) {
        unit *= 1024;
        ++index;
    }
    const qreal value = bytesPerSecond / unit;
    // Half of a 5 MB/s scale needs its decimal and reads "2.5 MB/s", while half of 1 KB/s is 512
    // and reads "512 B/s".
    const bool whole = value == static_cast<qreal>(static_cast<qint64>(value));
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', whole ? 0 : 1), QLatin1String(kUnits[index]));
}

QString SpeedHistory::description() const
{
    const Sample last = m_samples.empty() ? Sample {} : m_samples.back();
    return QCoreApplication::translate("SpeedHistory", "当前上传 %1，下载 %2；最近一分钟峰值 %3")
        .arg(ClashManager::formatSpeed(last.upload), ClashManager::formatSpeed(last.download),
            ClashManager::formatSpeed(peak()));
}
