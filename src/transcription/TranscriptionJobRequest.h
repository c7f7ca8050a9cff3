#pragma once

#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "refinement/WritingStyleContext.h"
#include "transcription/DictationInferenceBackend.h"
#include "transcription/DictationProcessingMode.h"
#include "transcription/DictationTranscriptionStrategy.h"
#include "transcription/LiveTranslationMode.h"
#include "transcription/SemanticCleanupProfile.h"
#include "transcription/TranscriptionFallbackTier.h"
#include "transcription/TranscriptionResultSource.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace rezuror {

// The hand-off of one utterance from the controller to the job scheduler. Compared field by
// field (the glossary terms in order).
struct TranscriptionJobRequest {
    DictationProcessingMode mode = DictationProcessingMode::offline;
    DictationTranscriptionStrategy strategy = DictationTranscriptionStrategy::batch;
    std::optional<QString> modelID;       // the local model selected for recording
    std::optional<QString> modelFilePath; // its downloaded file; absent when not downloaded
    DictationInferenceBackend inferenceBackend = DictationInferenceBackend::cpuFallback;
    std::optional<QString> foregroundAppIdentifier;
    std::optional<QString> selectedTextSnippet; // already limited by the controller
    std::optional<WritingStyleContext> writingStyleContext;
    // True when the model selection in force for the mode is a cloud provider and model.
    bool cloudSTTEnabled = false;
    CloudSTTProvider cloudSTTProvider = CloudSTTProvider::deepgram;
    CloudSTTModel cloudSTTModel = CloudSTTModel::deepgramNova3;
    LiveTranslationMode liveTranslationMode = LiveTranslationMode::disabled();
    SemanticCleanupProfile semanticCleanupProfile =
        SemanticCleanupProfile::conservativeDeterministic;
    QStringList glossaryTerms;
    std::optional<QString> dictationLanguageCode; // "en", "ko"; absent for automatic detection
    std::optional<QString> precomputedTranscript; // the controller always leaves it absent
    QUuid utteranceID;
    std::optional<QUrl> recordingURL; // a local file URL; absent when nothing was recorded
    // A realtime path's final text, trimmed; absent when missing or effectively empty.
    std::optional<QString> realtimeFinal;
    TranscriptionResultSource realtimeResultSource = TranscriptionResultSource::realtime;
    bool useRealtimeFastPath = false; // deliver realtimeFinal without transcribing the recording
    TranscriptionFallbackTier initialFallbackTier = TranscriptionFallbackTier::none;

    friend bool operator==(const TranscriptionJobRequest&,
                           const TranscriptionJobRequest&) = default;
};

} // namespace rezuror
