#pragma once

#include <QtGlobal>

#include <stop_token>

namespace rezuror {

// How the gateway session waits (preparation time-out, keepalive interval, retry delays).
class DictationV2Timing {
public:
    virtual ~DictationV2Timing();
    // Returns false when `stop` was requested before the time was up.
    virtual bool sleep(quint64 milliseconds, std::stop_token stop) = 0;
};

class SystemDictationV2Timing final : public DictationV2Timing {
public:
    bool sleep(quint64 milliseconds, std::stop_token stop) override;
};

// Milliseconds on a clock that never jumps; only the presence of a reading is used.
class DictationV2Clock {
public:
    virtual ~DictationV2Clock();
    virtual quint64 nowMilliseconds() = 0;
};

// The monotonic clock (time since boot, without time asleep).
class SystemDictationV2Clock final : public DictationV2Clock {
public:
    quint64 nowMilliseconds() override;
};

} // namespace rezuror
