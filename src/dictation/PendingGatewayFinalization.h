#pragma once

#include "dictation/ActiveDictationUtterance.h"

#include <QString>

#include <optional>

namespace rezuror {

// A stopped utterance waiting for the realtime gateway's final text.
struct PendingGatewayFinalization {
    double inputDuration = 0; // seconds of recording
    ActiveDictationUtterance utterance; // as it stood at the stop
    std::optional<QString> recordingURL; // the committed recording file
};

} // namespace rezuror
