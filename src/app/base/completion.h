#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A one-shot result slot that any number of coroutines can await, before or after it
// completes. Used for pending replies, task completion and dialog answers. Copies share
// the same slot.
template <typename T> class Completion
{
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        [[nodiscard]] bool done() const { return value.has_value() || error; }
    };

public:
    [[nodiscard]] bool isCompleted() const { return m_state->done(); }

    // Returns false when the slot was already completed; the first result wins.
    bool complete(T value)
    {
        if (m_state->done()) {
            return false;
        }
        m_state->value.emplace(std::move(value));
        resumeWaiters();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->done()) {
            return false;
        }
        m_state->error = std::move(error);
        resumeWaiters();
        return true;
    }

    // Only meaningful once completed without error.
    [[nodiscard]] const T &value() const { return *m_state->value; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const
        {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            return *state->value;
        }
    };

    Awaiter operator co_await() const noexcept { return Awaiter { m_state }; }

private:
    void resumeWaiters()
    {
        // A resumed waiter may drop the last copy of this slot; keep the state alive.
        auto state = m_state;
        auto waiters = std::exchange(state->waiters, {});
        for (auto handle : waiters) {
            handle.resume();
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A completion that carries no value.
struct Done {
};
using DoneSlot = Completion<Done>;
