/*
 * Supplies the event log's current time from the system clock, behind a replaceable interface.
 */
#include "storage/DictationEventLogDateProviding.h"

namespace rezuror {

DictationEventLogDateProviding::~DictationEventLogDateProviding() = default;

EventLogTime SystemDictationEventLogDateProvider::now() const
{
    return std::chrono::system_clock::now();
}

} // namespace rezuror
