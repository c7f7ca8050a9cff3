/*
 * Turns the time left before a deadline into the time-out for an element's next accessibility
 * call, and refuses when too little is left. The overload without a time reads the monotonic clock
 * and passes it on.
 */
#include "delivery/SmartInsertionAtSpiDeadline.h"

namespace rezuror {

bool SmartInsertionAtSpiDeadline::prepare(const SmartInsertionAtSpiElement& element,
                                       const SmartInsertionAtSpiClient& client,
                                       SmartInsertionDeadlinePoint deadline)
{
    return prepare(element, client, deadline, SmartInsertionClock::now());
}

bool SmartInsertionAtSpiDeadline::prepare(const SmartInsertionAtSpiElement& element,
                                       const SmartInsertionAtSpiClient& client,
                                       SmartInsertionDeadlinePoint deadline,
                                       SmartInsertionDeadlinePoint now)
{
    constexpr qint64 oneMillisecond = 1'000'000;
    // With 30 ms left the element gets 0.029 s; with exactly 1 ms left nothing would remain, so
    // the call is refused.
    const qint64 remaining =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    if (deadline <= now || remaining < oneMillisecond + 1) {
        return false;
    }
    if (!element.rawElement()) {
        return false;
    }
    float seconds = static_cast<float>(static_cast<double>(remaining - oneMillisecond) / 1e9);
    // One nanosecond over the reserve still yields a positive time-out, raised here to a
    // microsecond.
    if (seconds <= 1e-6F) {
        seconds = 1e-6F;
    }
    return client.setMessagingTimeout(element, seconds);
}

} // namespace rezuror
