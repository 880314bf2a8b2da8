#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs a coroutine to completion in a test, spinning the event loop while it waits. An
// exception of the task reaches the caller (QCoro's own blocking wait never returns then).
namespace detail
{
template <typename T> QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr &error)
{
    try {
        co_return co_await task;
    } catch (...) {
        error = std::current_exception();
        co_return std::nullopt;
    }
}

inline QCoro::Task<bool> captureDone(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

template <typename T> T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(detail::capture(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::captureDone(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
}

// True when the task ends with a std::runtime_error, false when it ends without one: for
// expecting a failure as a value.
template <typename T> QCoro::Task<bool> throwsRuntimeError(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const std::runtime_error &) {
        co_return true;
    }
    co_return false;
}
