#pragma once

#include "cloud/CloudSpeechToTextTranscribing.h"

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>

namespace rezuror {

namespace platform {
class NetworkSession;
}

// Deepgram's listen API: the whole WAV file in one HTTP upload, or its PCM payload over a
// websocket stream. Immutable; one value per transcription.
class DeepgramSpeechToTextTranscriber final : public CloudSpeechToTextTranscribing {
public:
    enum class TranscriptionTransport {
        httpBatch,          // one HTTP request carrying the whole file
        webSocketStreaming, // the websocket stream alone
        webSocketPreferred, // the websocket stream, the HTTP request when it fails
    };

    struct Configuration {
        QUrl httpEndpoint;      // https, path "/v1/listen"
        QUrl webSocketEndpoint; // wss, path "/v1/listen"
        QString model;          // sent as `model`; also picks the key-term parameter
        bool smartFormatEnabled = true;
        bool punctuateEnabled = true;
        QStringList keyterms;
        TranscriptionTransport transport = TranscriptionTransport::httpBatch;
        // How long the upload, or the websocket upgrade, may go without progress.
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(240)};
        // What the whole HTTP request may take beyond its upload (see
        // CloudRequestSupport::wholeRequestTimeout).
        std::chrono::milliseconds responseAllowance{std::chrono::seconds(30)};
        // After CloseStream: how long the provider gets to send its last results and close,
        // and after our own close how long the last messages may still take.
        std::chrono::milliseconds finalResultsWait{std::chrono::seconds(12)};
        std::chrono::milliseconds closeWait{std::chrono::seconds(2)};
    };

    // Size of each binary frame of the websocket stream.
    static constexpr qint64 audioChunkByteCount = 16384;

    DeepgramSpeechToTextTranscriber(std::shared_ptr<platform::NetworkSession> session,
                                    Configuration configuration);

    std::expected<QString, CloudTranscriptionFailure>
    transcribeWAV(const QString& wavPath, const QString& apiKey,
                  const std::optional<QString>& language, bool translateToEnglish) override;

    const Configuration& configuration() const { return configuration_; }

private:
    // `endpoint` with the leading items, then the language when one is given and the key
    // terms, as its query.
    QUrl listenURL(const QUrl& endpoint, std::vector<std::pair<QString, QString>> items,
                   const std::optional<QString>& language) const;
    std::expected<QString, CloudTranscriptionFailure>
    transcribeWAVViaHTTP(const QString& wavPath, const QString& apiKey,
                         const std::optional<QString>& language);
    std::expected<QString, CloudTranscriptionFailure>
    transcribeWAVViaWebSocket(const QString& wavPath, const QString& apiKey,
                              const std::optional<QString>& language);

    std::shared_ptr<platform::NetworkSession> session_;
    const Configuration configuration_;
};

} // namespace rezuror
