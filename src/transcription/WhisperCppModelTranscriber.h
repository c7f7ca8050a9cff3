#pragma once

#include "transcription/LocalTranscriptionSignalLogging.h"
#include "transcription/WhisperModelTranscribing.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rezuror {

class WhisperContextCache;

// Checks the model file, loads the recording as 16 kHz mono float samples, asks the shared
// context cache for the text and logs one local-transcription signal per call. Holds no
// state between calls; safe to call from several threads (the cache serialises inference).
class WhisperCppModelTranscriber final : public WhisperModelTranscribing {
public:
    // The samples of a recording already in memory (converted while it was recorded), or
    // none: then the recording is read from its file.
    using RecordedSamples =
        std::function<std::shared_ptr<const std::vector<float>>(const QString& recordingPath)>;

    // `threadCount` absent: `defaultThreadCount()`.
    WhisperCppModelTranscriber(LocalTranscriptionSignalLogging& observabilitySignalLogger,
                               std::optional<int> threadCount, WhisperContextCache& contextCache,
                               std::function<bool(const QString&)> fileExists = {},
                               RecordedSamples recordedSamples = {});

    std::expected<QString, LocalTranscriptionFailure>
    transcribe(const QString& recordingPath, const QString& modelFilePath,
               const LiveTranslationMode& liveTranslationMode,
               const std::optional<QString>& dictationLanguageCode) override;

    int threadCount() const { return threadCount_; }

    static constexpr int maximumDefaultThreadCount = 4;
    // The machine's processor count, at least 1 and at most `maximumDefaultThreadCount`.
    static int defaultThreadCount();

private:
    std::function<bool(const QString&)> fileExists_;
    RecordedSamples recordedSamples_;
    LocalTranscriptionSignalLogging& observabilitySignalLogger_;
    int threadCount_;
    WhisperContextCache& contextCache_;
};

} // namespace rezuror
