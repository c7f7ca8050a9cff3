#pragma once

#include <chrono>

namespace rezuror {

// Wall-clock time with sub-millisecond precision: latencies are rounded to the nearest
// millisecond, which the millisecond dates of QDateTime could not do.
using EventLogTime = std::chrono::system_clock::time_point;

class DictationEventLogDateProviding {
public:
    virtual ~DictationEventLogDateProviding();
    virtual EventLogTime now() const = 0;
};

class SystemDictationEventLogDateProvider final : public DictationEventLogDateProviding {
public:
    EventLogTime now() const override;
};

} // namespace rezuror
