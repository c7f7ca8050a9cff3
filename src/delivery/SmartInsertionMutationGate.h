#pragma once

#include "delivery/SmartInsertionDeadline.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace rezuror {

// Lets an irreversible step (the text write) start only while its caller still waits, and
// makes the caller wait past its deadline for a step that has started, so that the caller
// always learns whether the write happened.
template <typename T> class SmartInsertionMutationGate {
public:
    enum class State { pending, claimed, cancelled, terminal };

    // Called by the operation right before the irreversible step: true when it may go on.
    bool claim(SmartInsertionDeadlinePoint deadline)
    {
        std::lock_guard lock(lock_);
        if (state_ == State::pending && SmartInsertionClock::now() < deadline) {
            state_ = State::claimed;
            return true;
        }
        return false;
    }

    // Called when the operation has finished, whether or not it reached the step.
    void finish(T value)
    {
        {
            std::lock_guard lock(lock_);
            state_ = State::terminal;
            value_ = std::move(value);
        }
        finished_.notify_all();
    }

    std::optional<T> wait(SmartInsertionDeadlinePoint deadline)
    {
        std::unique_lock lock(lock_);
        const auto isTerminal = [this] {
            return state_ == State::terminal;
        };
        if (finished_.wait_until(lock, deadline, isTerminal)) {
            return value_;
        }
        switch (state_) {
        case State::pending:
            state_ = State::cancelled;
            return std::nullopt;
        case State::claimed:
            // A write that has begun is waited for to its end.
            finished_.wait(lock, isTerminal);
            return value_;
        case State::cancelled:
            return std::nullopt;
        case State::terminal:
            return value_;
        }
        return std::nullopt;
    }

    State state() const
    {
        std::lock_guard lock(lock_);
        return state_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable finished_;
    State state_ = State::pending;
    std::optional<T> value_;
};

} // namespace rezuror
