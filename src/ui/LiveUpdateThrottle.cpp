/*
 * Runs a callback at once or leaves it to a single-shot timer; each run cancels the timer, so
 * requests made during a wait collapse into one call.
 */
#include "ui/LiveUpdateThrottle.h"

namespace rezuror {

LiveUpdateThrottle::LiveUpdateThrottle(std::function<void()> apply,
                                       std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), apply_(std::move(apply)), interval_(interval)
{
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, &LiveUpdateThrottle::run);
}

void LiveUpdateThrottle::request(bool onlyLiveValues)
{
    const auto elapsed = std::chrono::milliseconds(lastRun_.isValid() ? lastRun_.elapsed() : 0);
    if (onlyLiveValues && lastRun_.isValid() && elapsed < interval_) {
        // With 100 ms and a run 30 ms ago, the timer gets 70 ms.
        if (!pending_.isActive())
            pending_.start(interval_ - elapsed);
        return;
    }
    run();
}

void LiveUpdateThrottle::run()
{
    pending_.stop();
    lastRun_.restart();
    if (apply_)
        apply_();
}

} // namespace rezuror
