#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// Runs a coroutine to completion in a test, spinning the event loop while it waits, and
// rethrows its exception. (QCoro::waitFor alone never returns when the task throws.)
namespace accounttest
{
namespace detail
{
template <typename T> QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr &error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

template <typename T> T blockOn(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(detail::capture(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void blockOn(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::captureVoid(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
}
} // namespace accounttest
