/*
 * Turns one recorded chunk into text with the engine held in the mode, then passes the text
 * through a shared translation step. The cloud path first checks the key, then converts the chunk
 * to a temporary WAV and uploads that; the local path hands the chunk's own path to the on-device
 * model. Each step returns at its first failure, wrapped in one common failure type that
 * `description` can put into words.
 */
#include "models/ModelSelectionSessionChunkTranscriber.h"

#include "cloud/CloudSpeechToTextTranscriberResolving.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"
#include "transcription/KoreanTranscriptReadabilityFormatter.h"
#include "transcription/WhisperAudioConverter.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"

#include <QFile>

namespace rezuror {

QString description(const SessionChunkTranscriptionFailure& failure)
{
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, LocalTranscriptionFailure>) {
                return description(value);
            } else if constexpr (std::is_same_v<T, ExternalCommandExecutionError> ||
                                 std::is_same_v<T, SessionRecordingError>) {
                return value.description();
            } else {
                // The alternatives left are variants themselves, so a second visit reaches the
                // actual error inside them.
                return std::visit(
                    [](const auto& inner) -> QString {
                        using I = std::decay_t<decltype(inner)>;
                        // A URL error gives its bare message here, without the numeric code.
                        if constexpr (std::is_same_v<I, URLLoadingError>) {
                            return inner.message;
                        } else {
                            return inner.description();
                        }
                    },
                    value);
            }
        },
        failure);
}

namespace {

// Removes the file when the scope ends, whichever way it ends.
class TemporaryFileRemover {
public:
    explicit TemporaryFileRemover(QString path) : path_(std::move(path)) {}
    // The result is ignored, since the file may not exist when the conversion failed before
    // writing it.
    ~TemporaryFileRemover() { QFile::remove(path_); }
    // A copy would delete the same path when it ended, perhaps while the original's file was still
    // in use.
    TemporaryFileRemover(const TemporaryFileRemover&) = delete;
    TemporaryFileRemover& operator=(const TemporaryFileRemover&) = delete;

private:
    QString path_;
};

} // namespace

// The services are held by reference, so they must outlive this object; the mode and the folder
// path are its own.
ModelSelectionSessionChunkTranscriber::ModelSelectionSessionChunkTranscriber(
    SessionChunkTranscriptionMode mode, LiveTranslationMode liveTranslationMode,
    WhisperModelTranscribing& localModelTranscriber, ProviderAPIKeyStoring& providerAPIKeyStore,
    const TranscriptTranslationAPIKeyProviding& transcriptTranslationAPIKeyProvider,
    CloudSpeechToTextTranscriberResolving& cloudSpeechToTextTranscriberResolver,
    TranscriptTranslating& transcriptTranslator, ExternalCommandExecuting& commandExecutor,
    QString temporaryDirectory)
    : mode_(std::move(mode)), liveTranslationMode_(liveTranslationMode),
      localModelTranscriber_(localModelTranscriber), providerAPIKeyStore_(providerAPIKeyStore),
      transcriptTranslationAPIKeyProvider_(transcriptTranslationAPIKeyProvider),
      cloudSpeechToTextTranscriberResolver_(cloudSpeechToTextTranscriberResolver),
      transcriptTranslator_(transcriptTranslator), commandExecutor_(commandExecutor),
      temporaryDirectory_(std::move(temporaryDirectory))
{
}

std::expected<QString, SessionChunkTranscriptionFailure>
ModelSelectionSessionChunkTranscriber::transcribeChunk(const QString& chunkPath)
{
    if (const auto* cloud = std::get_if<SessionChunkCloudMode>(&mode_)) {
        return transcribeCloudChunk(chunkPath, cloud->provider, cloud->model);
    }
    // `std::get` throws when the mode holds something else, so a new kind of mode needs its own
    // branch before this line.
    const auto& local = std::get<SessionChunkLocalMode>(mode_);
    auto text = localModelTranscriber_.transcribe(chunkPath, local.modelFilePath,
                                                  liveTranslationMode_, std::nullopt);
    if (!text) {
        return std::unexpected(SessionChunkTranscriptionFailure(text.error()));
    }
    return translateTranscriptIfNeeded(*text);
}

std::expected<QString, SessionChunkTranscriptionFailure>
ModelSelectionSessionChunkTranscriber::transcribeCloudChunk(const QString& chunkPath,
                                                            CloudSTTProvider provider,
                                                            CloudSTTModel model)
{
    // Looked up before any conversion, so a missing key ends the call with no command run and no
    // file written.
    const std::optional<QString> apiKey = providerAPIKeyStore_.loadProviderAPIKey(provider);
    if (!apiKey) {
        return std::unexpected(SessionChunkTranscriptionFailure(CloudTranscriptionFailure(
            CloudSpeechToTextError::transcriptionFailed(QStringLiteral("Missing API key.")))));
    }
    // An empty folder means none was given to the constructor, and the private temporary directory
    // is used instead. Failure to get that directory is reported as an audio conversion failure,
    // as no WAV can be made without it.
    QString folder = temporaryDirectory_;
    if (folder.isEmpty()) {
        auto privateFolder = platform::StandardLocations::privateTemporaryDirectory();
        if (!privateFolder) {
            return std::unexpected(SessionChunkTranscriptionFailure(LocalTranscriptionFailure(
                WhisperModelTranscriptionError::audioConversionFailed(privateFolder.error()))));
        }
        folder = *privateFolder;
    }
    // A new UUID for each call keeps calls that share the folder from overwriting or deleting each
    // other's WAV.
    const QString wavPath =
        folder +
        QStringLiteral("/rezuror-session-cloud-%1.wav").arg(platform::newUpperUuidString());
    // Stands before the conversion so that a partly written WAV is removed on failure too. It
    // needs its name: an unnamed temporary would be destroyed at the end of this statement, not at
    // the end of the call.
    const TemporaryFileRemover remover(wavPath);

    if (auto converted = WhisperAudioConverter::convertRecordingToWhisperWAV(chunkPath, wavPath,
                                                                             commandExecutor_);
        !converted) {
        // The conversion can fail in two ways: an error from running the command is passed on as
        // it is, while an audio error is wrapped as a local transcription failure, even though
        // this is the cloud path.
        if (const auto* launch = std::get_if<ExternalCommandExecutionError>(&converted.error())) {
            return std::unexpected(SessionChunkTranscriptionFailure(*launch));
        }
        return std::unexpected(SessionChunkTranscriptionFailure(LocalTranscriptionFailure(
            std::get<WhisperModelTranscriptionError>(converted.error()))));
    }
    // Meeting chunks never carry glossary terms.
    auto transcriber = cloudSpeechToTextTranscriberResolver_.transcriber(provider, model, {});
    // The source language is passed on only with live translation on; otherwise the transcriber is
    // given no language.
    const std::optional<QString> language =
        liveTranslationMode_.isEnabled
            ? std::optional(localeCode(liveTranslationMode_.sourceLanguage))
            : std::nullopt;
    auto text = transcriber->transcribeWAV(wavPath, *apiKey, language, false);
    if (!text) {
        return std::unexpected(SessionChunkTranscriptionFailure(text.error()));
    }
    // The remover runs after this result is built, so the WAV stays on disk until translation has
    // ended as well.
    return translateTranscriptIfNeeded(*text);
}

std::expected<QString, SessionChunkTranscriptionFailure>
ModelSelectionSessionChunkTranscriber::translateTranscriptIfNeeded(const QString& text)
{
    if (!liveTranslationMode_.isEnabled) {
        return text;
    }
    // Asked for on each chunk, after transcription. Without a key the whole chunk fails and its
    // transcribed text is not returned, so the caller never takes untranslated text for a
    // translation.
    const std::optional<QString> apiKey = transcriptTranslationAPIKeyProvider_.loadAPIKey();
    if (!apiKey) {
        return std::unexpected(SessionChunkTranscriptionFailure(
            TranscriptTranslationFailure(TranscriptTranslationError::missingAPIKey())));
    }
    // Only text on its way to translation is normalized; with translation off the transcript is
    // returned untouched.
    auto translated = transcriptTranslator_.translate(
        KoreanTranscriptReadabilityFormatter::normalize(text), *apiKey,
        localeCode(liveTranslationMode_.sourceLanguage), liveTranslationMode_.targetLanguage);
    if (!translated) {
        return std::unexpected(SessionChunkTranscriptionFailure(translated.error()));
    }
    return *translated;
}

} // namespace rezuror
