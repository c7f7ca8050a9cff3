#pragma once

#include "delivery/SmartInsertionRecommendation.h"
#include "transcription/TranscriptionResultSource.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// The realtime dictation service's answer for one completed utterance.
struct DictationV2ShadowResult {
    QUuid utteranceID;
    std::optional<QString> partialTranscript; // the last partial text before completion
    QString rawTranscript;                    // before formatting
    std::optional<QString> formattedTranscript;
    QString transcript;
    TranscriptionResultSource resultSource = TranscriptionResultSource::realtime;
    std::optional<SmartInsertionRecommendation> insertionRecommendation;
    QString finalTranscript; // formattedTranscript when present, else rawTranscript

    friend bool operator==(const DictationV2ShadowResult&,
                           const DictationV2ShadowResult&) = default;
};

} // namespace rezuror
