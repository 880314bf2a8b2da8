/*
 * Accumulates relayed byte counts, where each add() feeds both the running totals and the counters
 * that the next tick() turns into rates.
 */
#pragma once

#include <QtGlobal>

// Bytes relayed: totals since the last reset, and the rate over the last whole second.
class TrafficMeter
{
public:
    void add(qint64 uploaded, qint64 downloaded)
    {
        m_upload += uploaded;
        m_download += downloaded;
        m_uploadSinceTick += uploaded;
        m_downloadSinceTick += downloaded;
    }
    // Called once a second.
    void tick()
    {
        // After add(300, 0) and add(200, 0) the upload rate becomes 500; a following tick() with
        // no add() in between makes it 0.
        m_uploadRate = m_uploadSinceTick;
        m_downloadRate = m_downloadSinceTick;
        m_uploadSinceTick = 0;
        m_downloadSinceTick = 0;
    }
    // Leaves the rates and the bytes counted since the last tick as they are.
    void resetTotals()
    {
        m_upload = 0;
        m_download = 0;
    }

    [[nodiscard]] qint64 upload() const { return m_upload; }
    [[nodiscard]] qint64 download() const { return m_download; }
    [[nodiscard]] qint64 uploadRate() const { return m_uploadRate; }
    [[nodiscard]] qint64 downloadRate() const { return m_downloadRate; }

private:
    qint64 m_upload = 0;
    qint64 m_download = 0;
    qint64 m_uploadSinceTick = 0;
    qint64 m_downloadSinceTick = 0;
    qint64 m_uploadRate = 0;
    qint64 m_downloadRate = 0;
};
