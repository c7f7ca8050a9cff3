#pragma once

#include "models/SessionChunkTranscribing.h"

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

class WhisperModelTranscribing;

// The recorder's default chunk transcriber, for a session started without one: the
// on-device Whisper engine with the meeting's local model. Linux asks no speech-recognition
// permission, so the permission check always passes; without a usable meeting model the
// recogniser is unavailable.
class WhisperSessionChunkTranscriber final : public SessionChunkTranscribing {
public:
    enum class AuthorizationStatus { notDetermined, denied, restricted, authorized };
    // The meeting's local model file, or none when there is no usable one.
    using ModelFileProvider = std::function<std::optional<QString>()>;

    WhisperSessionChunkTranscriber(WhisperModelTranscribing& engine, ModelFileProvider modelFile,
                                    std::optional<QString> localeIdentifier = std::nullopt);

    std::expected<QString, SessionChunkTranscriptionFailure>
    transcribeChunk(const QString& chunkPath) override;

    static AuthorizationStatus authorizationStatus() { return AuthorizationStatus::authorized; }
    const std::optional<QString>& localeIdentifier() const { return localeIdentifier_; }

private:
    WhisperModelTranscribing& engine_;
    const ModelFileProvider modelFile_;
    const std::optional<QString> localeIdentifier_;
};

} // namespace rezuror
