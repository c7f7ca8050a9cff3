#pragma once

#include "delivery/SmartInsertionDeadline.h"
#include "delivery/SmartInsertionMutationGate.h"
#include "delivery/SmartInsertionSerialQueue.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

// Runs one accessibility operation at a time on its own serial queue and waits for the
// result only until a deadline. While an operation runs (even one whose caller has
// stopped waiting) every further request is answered at once with no result, so blocked
// calls never pile up behind a hung application.
template <typename T> class SmartInsertionDeadlineWorker {
public:
    explicit SmartInsertionDeadlineWorker(const QString& label)
        : queue_(label), state_(std::make_shared<State>())
    {
    }

    std::optional<T> perform(SmartInsertionDeadlinePoint deadline, std::function<T()> operation)
    {
        if (!accept()) {
            return std::nullopt;
        }
        auto result = std::make_shared<Result>();
        queue_.async(
            [weakState = std::weak_ptr<State>(state_), result, operation = std::move(operation)] {
                T value = operation();
                // Idle before the caller hears back, so that a request made right after
                // an answered one is never refused as busy.
                release(weakState);
                result->publish(std::move(value));
            });
        return result->wait(deadline);
    }

    std::optional<T> performMutation(SmartInsertionDeadlinePoint deadline,
                                     std::shared_ptr<SmartInsertionMutationGate<T>> gate,
                                     std::function<T()> operation)
    {
        if (!accept()) {
            return std::nullopt;
        }
        queue_.async(
            [weakState = std::weak_ptr<State>(state_), gate, operation = std::move(operation)] {
                T value = operation();
                release(weakState);
                gate->finish(std::move(value));
            });
        return gate->wait(deadline);
    }

    bool isInFlight() const
    {
        std::lock_guard lock(state_->lock);
        return state_->inFlight;
    }

    const QString& label() const { return queue_.label(); }

private:
    struct State {
        std::mutex lock;
        bool inFlight = false;
    };

    // One box per accepted operation: a value that arrives after the deadline is dropped.
    // The flag and the value are checked under one lock, so a value is either answered or
    // dropped, never both.
    struct Result {
        std::mutex lock;
        std::condition_variable published;
        std::optional<T> value;
        bool acceptsResult = true;
        bool signalled = false;

        void publish(T publishedValue)
        {
            {
                std::lock_guard guard(lock);
                if (!acceptsResult) {
                    return;
                }
                value = std::move(publishedValue);
                acceptsResult = false;
                signalled = true;
            }
            published.notify_all();
        }

        std::optional<T> wait(SmartInsertionDeadlinePoint deadline)
        {
            std::unique_lock guard(lock);
            // A deadline already gone gets no answer, however fast the operation.
            if (SmartInsertionClock::now() < deadline &&
                published.wait_until(guard, deadline, [this] { return signalled; })) {
                return value;
            }
            acceptsResult = false;
            value.reset();
            return std::nullopt;
        }
    };

    bool accept()
    {
        std::lock_guard lock(state_->lock);
        if (state_->inFlight) {
            return false;
        }
        state_->inFlight = true;
        return true;
    }

    static void release(const std::weak_ptr<State>& weakState)
    {
        if (const auto state = weakState.lock()) {
            std::lock_guard lock(state->lock);
            state->inFlight = false;
        }
    }

    SmartInsertionSerialQueue queue_;
    std::shared_ptr<State> state_;
};

} // namespace rezuror
