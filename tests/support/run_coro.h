#pragma once

#include <QCoroTask>
#include <QEventLoop>

// Runs a coroutine to completion in a test, spinning the event loop while it waits.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

inline void runTask(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}
