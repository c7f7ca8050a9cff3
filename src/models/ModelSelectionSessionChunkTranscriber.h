#pragma once

#include "models/SessionChunkTranscribing.h"
#include "models/SessionChunkTranscriptionMode.h"
#include "transcription/LiveTranslationMode.h"

#include <QString>

namespace rezuror {

class CloudSpeechToTextTranscriberResolving;
class ExternalCommandExecuting;
class ProviderAPIKeyStoring;
class TranscriptTranslationAPIKeyProviding;

// Transcribes session chunks with the meeting selection's engine: the on-device model, or a
// cloud provider with the user's key (the chunk converted to a 16 kHz mono WAV first, in a
// temporary file that never outlives the call). With live translation on, the text is
// translated before it is returned. No fallback and no retry.
class ModelSelectionSessionChunkTranscriber final : public SessionChunkTranscribing {
public:
    ModelSelectionSessionChunkTranscriber(
        SessionChunkTranscriptionMode mode, LiveTranslationMode liveTranslationMode,
        WhisperModelTranscribing& localModelTranscriber, ProviderAPIKeyStoring& providerAPIKeyStore,
        const TranscriptTranslationAPIKeyProviding& transcriptTranslationAPIKeyProvider,
        CloudSpeechToTextTranscriberResolving& cloudSpeechToTextTranscriberResolver,
        TranscriptTranslating& transcriptTranslator, ExternalCommandExecuting& commandExecutor,
        QString temporaryDirectory = {});

    std::expected<QString, SessionChunkTranscriptionFailure>
    transcribeChunk(const QString& chunkPath) override;

private:
    std::expected<QString, SessionChunkTranscriptionFailure>
    transcribeCloudChunk(const QString& chunkPath, CloudSTTProvider provider, CloudSTTModel model);
    std::expected<QString, SessionChunkTranscriptionFailure>
    translateTranscriptIfNeeded(const QString& text);

    SessionChunkTranscriptionMode mode_;
    LiveTranslationMode liveTranslationMode_;
    WhisperModelTranscribing& localModelTranscriber_;
    ProviderAPIKeyStoring& providerAPIKeyStore_;
    const TranscriptTranslationAPIKeyProviding& transcriptTranslationAPIKeyProvider_;
    CloudSpeechToTextTranscriberResolving& cloudSpeechToTextTranscriberResolver_;
    TranscriptTranslating& transcriptTranslator_;
    ExternalCommandExecuting& commandExecutor_;
    QString temporaryDirectory_;
};

} // namespace rezuror
