#include "log_reader_thread.h"

LogReaderThread::LogReaderThread()
{
    // One thread: reads of one file never overlap, and come back in order.
    m_pool.setMaxThreadCount(1);
    // Kept between the polls of an open file rather than started again each second.
    m_pool.setExpiryTimeout(-1);
}

LogReaderThread::~LogReaderThread() { m_pool.waitForDone(); }
