#pragma once

#include "transcription/DictationProcessingMode.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// A scheduled job whose result was accepted: what the histories and analytics are told
// about the dictation. It exists whether or not an event-log entry was kept.
struct CompletedDictationEvent {
    QUuid id; // the utterance
    DictationProcessingMode mode = DictationProcessingMode::offline;
    QDateTime completionDate;     // wall clock
    qint64 latencyMilliseconds = 0; // from scheduling to completion, never negative
    double inputDuration = 0;       // seconds of recorded audio
    std::optional<QString> appContext;

    friend bool operator==(const CompletedDictationEvent&,
                           const CompletedDictationEvent&) = default;
};

} // namespace rezuror
