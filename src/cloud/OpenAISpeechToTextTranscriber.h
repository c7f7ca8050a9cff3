#pragma once

#include "cloud/CloudSpeechToTextTranscribing.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <memory>

namespace rezuror {

namespace platform {
class NetworkSession;
}

// An OpenAI-style transcription endpoint: the WAV file in a multipart form, the text in the
// JSON reply. The one file transcriber that can translate speech into English, through the
// translations endpoint and "whisper-1".
class OpenAISpeechToTextTranscriber final : public CloudSpeechToTextTranscribing {
public:
    struct Configuration {
        QUrl endpoint;             // "/v1/audio/transcriptions" (Groq: "/openai/v1/...")
        QUrl translationsEndpoint; // "/v1/audio/translations"
        QString model;
        // How long the upload may go without progress, and what the whole request may take
        // beyond its upload (see CloudRequestSupport::wholeRequestTimeout).
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(240)};
        std::chrono::milliseconds responseAllowance{std::chrono::seconds(30)};
    };

    static inline const QString translationModel = QStringLiteral("whisper-1");
    // The file part's name. It is made here, never taken from a path or from user text, so
    // nothing can break out of its quotes.
    static inline const QString uploadFileName = QStringLiteral("audio.wav");

    OpenAISpeechToTextTranscriber(std::shared_ptr<platform::NetworkSession> session,
                                  Configuration configuration);

    std::expected<QString, CloudTranscriptionFailure>
    transcribeWAV(const QString& wavPath, const QString& apiKey,
                  const std::optional<QString>& language, bool translateToEnglish) override;

    // The form body: the model part, the language part when one is given (untrimmed), the
    // file part; every line ends in CRLF. Fails when the file cannot be read.
    static std::expected<QByteArray, URLLoadingError>
    multipartBody(const QString& boundary, const QString& wavPath,
                  const std::optional<QString>& language, const QString& model);
    // "Boundary-" followed by a new upper-case UUID.
    static QString makeBoundary();

    const Configuration& configuration() const { return configuration_; }

private:
    std::shared_ptr<platform::NetworkSession> session_;
    const Configuration configuration_;
};

// Groq's OpenAI-compatible endpoint, which cannot translate: a translation request is
// refused before any traffic.
class GroqSpeechToTextTranscriber final : public CloudSpeechToTextTranscribing {
public:
    explicit GroqSpeechToTextTranscriber(OpenAISpeechToTextTranscriber transcriber)
        : transcriber_(std::move(transcriber))
    {
    }

    std::expected<QString, CloudTranscriptionFailure>
    transcribeWAV(const QString& wavPath, const QString& apiKey,
                  const std::optional<QString>& language, bool translateToEnglish) override;

    const OpenAISpeechToTextTranscriber& transcriber() const { return transcriber_; }

private:
    OpenAISpeechToTextTranscriber transcriber_;
};

} // namespace rezuror
