/*
 * Turns one recorded chunk file into trimmed text by running it through the Whisper engine.
 * Permission, model file, engine result and empty text are checked in that order, and the first
 * failure returns at once with its own error. The model provider is asked again for every chunk
 * that passes the permission check, so a model that appears or vanishes during a session takes
 * effect at the next chunk.
 */
#include "meetings/WhisperSessionChunkTranscriber.h"

#include "transcription/WhisperModelTranscribing.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace rezuror {

namespace {

// "en_US" or "en-US" → "en"; the engine takes a language, not a region.
std::optional<QString> languageOf(const std::optional<QString>& localeIdentifier)
{
    if (!localeIdentifier) {
        return std::nullopt;
    }
    // Section 0 is the text before the first separator, so " pt-BR " gives "pt" and "de" passes
    // through whole.
    const QString language =
        localeIdentifier->trimmed().section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
    return language.isEmpty() ? std::nullopt : std::optional(language.toLower());
}

} // namespace

WhisperSessionChunkTranscriber::WhisperSessionChunkTranscriber(
    WhisperModelTranscribing& engine, ModelFileProvider modelFile,
    std::optional<QString> localeIdentifier)
    : engine_(engine), modelFile_(std::move(modelFile)),
      localeIdentifier_(std::move(localeIdentifier))
{
}

std::expected<QString, SessionChunkTranscriptionFailure>
WhisperSessionChunkTranscriber::transcribeChunk(const QString& chunkPath)
{
    if (authorizationStatus() != AuthorizationStatus::authorized) {
        return std::unexpected(SessionRecordingError::of(
            SessionRecordingError::Kind::speechRecognitionAuthorizationDenied));
    }
    // Calling an empty std::function would throw, so an unset provider counts as having no model.
    const std::optional<QString> model = modelFile_ ? modelFile_() : std::nullopt;
    if (!model || !QFileInfo(*model).isFile()) {
        return std::unexpected(
            SessionRecordingError::of(SessionRecordingError::Kind::speechRecognizerUnavailable));
    }
    const auto text =
        engine_.transcribe(chunkPath, *model, LiveTranslationMode{}, languageOf(localeIdentifier_));
    if (!text) {
        return std::unexpected(
            SessionRecordingError::speechRecognitionFailed(description(text.error())));
    }
    const QString trimmed = text->trimmed();
    // Whitespace alone is a failure, so a successful result holds at least one visible character.
    if (trimmed.isEmpty()) {
        return std::unexpected(
            SessionRecordingError::of(SessionRecordingError::Kind::emptyChunkTranscript));
    }
    return trimmed;
}

} // namespace rezuror
