#pragma once

#include "transcription/DictationProcessingMode.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// One scheduled transcription job waiting for its result, kept by the controller in
// scheduling order. The event-log entry of the dictation is made from it when the result is
// accepted; an utterance that is cleaned up first takes its entry with it.
struct PendingDictationEvent {
    QUuid utteranceID;
    DictationProcessingMode mode = DictationProcessingMode::offline;
    QDateTime startedAt;               // wall clock, when the job was handed to the scheduler
    double inputDuration = 0;          // seconds of recorded audio; never negative
    std::optional<QString> appContext; // the request's app-context JSON

    friend bool operator==(const PendingDictationEvent&, const PendingDictationEvent&) = default;
};

} // namespace rezuror
