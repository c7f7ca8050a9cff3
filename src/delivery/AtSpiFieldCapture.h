#pragma once

#include "delivery/AtSpiFieldInsertion.h"

#include <functional>
#include <optional>
#include <utility>

namespace rezuror {

// The field of a press while its application is asked about it off the GUI thread: open
// until the answer or its bound, then settled once for good. Used on the GUI thread only.
class AtSpiFieldCapture {
public:
    bool isSettled() const { return settled_; }
    // Once settled: the field, or none (nothing had the focus, or `timedOut`: its
    // application did not answer in time).
    const std::optional<AtSpiFieldTarget>& target() const { return captured_.target; }
    bool timedOut() const { return captured_.timedOut; }

    // `then` runs once settled: at once when it is. A later call replaces a waiter not run yet.
    void whenSettled(std::function<void()> then)
    {
        if (settled_) {
            then();
            return;
        }
        waiter_ = std::move(then);
    }

    void settle(AtSpiFieldInsertion::Captured captured)
    {
        if (settled_)
            return;
        settled_ = true;
        captured_ = std::move(captured);
        if (auto then = std::exchange(waiter_, nullptr))
            then();
    }

private:
    bool settled_ = false;
    AtSpiFieldInsertion::Captured captured_;
    std::function<void()> waiter_;
};

} // namespace rezuror
