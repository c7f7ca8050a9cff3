#pragma once

#include "storage/DictationEventFailureReason.h"
#include "storage/DictationEventStatus.h"

#include <optional>

namespace rezuror {

// What turning a result into an outcome decided for the event log.
struct DictationTerminalOutcome {
    DictationEventStatus status = DictationEventStatus::success;
    std::optional<DictationEventFailureReason> failureReason;
};

} // namespace rezuror
