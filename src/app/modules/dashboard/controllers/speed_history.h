#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <deque>

// The last minute of the proxy's speeds, one sample per reading the dashboard's traffic monitor
// takes, for the speed graph: both series, and the scale they are drawn against, a round figure
// at or above the minute's peak so that the axis reads "2 MB/s", not "1.73 MB/s".
class SpeedHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Kept by the dashboard controller")

    // Bytes per second, oldest first; at most kCapacity each.
    Q_PROPERTY(QList<qreal> uploads READ uploads NOTIFY changed)
    Q_PROPERTY(QList<qreal> downloads READ downloads NOTIFY changed)
    // Bytes per second at the graph's top line, and the axis labels at its top and middle.
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
    Q_PROPERTY(QString scaleText READ scaleText NOTIFY changed)
    Q_PROPERTY(QString halfScaleText READ halfScaleText NOTIFY changed)
    Q_PROPERTY(int capacity READ capacity CONSTANT)
    // What a screen reader says for the graph: the current speeds and the minute's peak.
    Q_PROPERTY(QString description READ description NOTIFY changed)

public:
    static constexpr int kCapacity = 60;

    explicit SpeedHistory(QObject *parent = nullptr);

    void append(qint64 upload, qint64 download);
    void clear();

    [[nodiscard]] QList<qreal> uploads() const;
    [[nodiscard]] QList<qreal> downloads() const;
    [[nodiscard]] qreal scale() const { return m_scale; }
    [[nodiscard]] QString scaleText() const { return axisText(m_scale); }
    [[nodiscard]] QString halfScaleText() const { return axisText(m_scale / 2); }
    [[nodiscard]] int capacity() const { return kCapacity; }
    [[nodiscard]] QString description() const;
    [[nodiscard]] qint64 peak() const;

    // The smallest of 1, 2 and 5 times a power of ten, in B/s, KB/s, MB/s or GB/s, that is not
    // below `peak`; 1 KB/s at the least, so that an idle minute draws flat lines at the bottom.
    static qreal roundScale(qint64 peak);
    // "2 MB/s", "512 B/s", "0.5 KB/s": an axis label.
    static QString axisText(qreal bytesPerSecond);

Q_SIGNALS:
    void changed();

private:
    struct Sample {
        qint64 upload = 0;
        qint64 download = 0;
    };
    std::deque<Sample> m_samples;
    qreal m_scale = 1024;
};
