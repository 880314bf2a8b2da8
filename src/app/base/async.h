#pragma once

#include "clock.h"
#include "completion.h"
#include "log_sink.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace async
{
namespace detail
{
template <typename T> QCoro::Task<> forwardResult(QCoro::Task<T> task, Completion<std::optional<T>> slot)
{
    try {
        slot.complete(std::optional<T>(co_await task));
    } catch (...) {
        slot.fail(std::current_exception());
    }
}

inline QCoro::Task<> forwardDone(QCoro::Task<> task, Completion<bool> slot)
{
    try {
        co_await task;
        slot.complete(true);
    } catch (...) {
        slot.fail(std::current_exception());
    }
}

template <typename T>
QCoro::Task<> expireAfter(Clock &clock, std::chrono::milliseconds timeout, Completion<T> slot, T expired)
{
    co_await clock.sleep(timeout);
    slot.complete(std::move(expired));
}
} // namespace detail

// Waits for `task` at most `timeout`. On time-out the result is empty and the task is
// abandoned, not cancelled: it runs on and its late result is dropped. An exception of
// the task reaches the caller.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(
    QCoro::Task<T> task, std::chrono::milliseconds timeout, Clock &clock = Clock::system())
{
    Completion<std::optional<T>> slot;
    detail::forwardResult(std::move(task), slot);
    if (!slot.isCompleted()) {
        detail::expireAfter(clock, timeout, slot, std::optional<T> {});
    }
    co_return co_await slot;
}

// The same for a task without a value: true when it finished in time.
inline QCoro::Task<bool> withTimeout(
    QCoro::Task<> task, std::chrono::milliseconds timeout, Clock &clock = Clock::system())
{
    Completion<bool> slot;
    detail::forwardDone(std::move(task), slot);
    if (!slot.isCompleted()) {
        detail::expireAfter(clock, timeout, slot, false);
    }
    co_return co_await slot;
}

// Starts `task` without anyone awaiting it. A failure is logged with `what` instead of
// being dropped silently: to the sink given to reportFailuresTo, else to the console.
void startDetached(QCoro::Task<> task, const QString &what);
// Where the failures of detached tasks go from now on: the program's logger, set when it is
// created. Null: the console.
void reportFailuresTo(LogSink *sink);
// A sink that goes away (the logger at exit) is forgotten if it is the one failures go to.
void stopReportingTo(const LogSink *sink);
} // namespace async
