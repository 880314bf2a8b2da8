#pragma once

#include "app/base/completion.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <functional>

// The viewer's one reading thread: file reads run there, one after the other in the order they
// were asked for, and their results come back to the UI thread to the coroutine that awaits
// them. The result is handed over through the application object, which outlives any screen:
// a coroutine whose controller closed while its read ran is still resumed, sees its controller
// gone and ends. Destruction waits for the read that runs; each is bounded.
class LogReaderThread
{
public:
    LogReaderThread();
    LogReaderThread(const LogReaderThread &) = delete;
    LogReaderThread &operator=(const LogReaderThread &) = delete;
    ~LogReaderThread();

    // `job` runs on the reading thread and must touch only what it was given.
    template <typename T> QCoro::Task<T> run(std::function<T()> job)
    {
        Completion<T> result;
        m_pool.start([job = std::move(job), result]() mutable {
            T value = job();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [result, value = std::move(value)]() mutable { result.complete(std::move(value)); },
                Qt::QueuedConnection);
        });
        co_return co_await result;
    }

private:
    QThreadPool m_pool;
};
