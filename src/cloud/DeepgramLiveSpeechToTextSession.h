#pragma once

#include "cloud/DeepgramStreamingTranscriptAccumulator.h"
#include "cloud/WebSocketLiveSpeechToTextSession.h"

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace rezuror {

namespace platform {
class NetworkSession;
} // namespace platform

// Streams one live recording of 16 kHz mono PCM to Deepgram's streaming listen API and turns
// its result messages into live updates. The PCM goes out in binary frames; a keep-alive is
// queued every interval while streaming, and the end asks for the last results with Finalize
// and CloseStream, which the provider answers by closing the connection.
class DeepgramLiveSpeechToTextSession final : public WebSocketLiveSpeechToTextSession {
public:
    struct Configuration {
        QUrl endpoint; // wss, path "/v1/listen"; the query comes from `makeWebSocketURL`
        QString model = QStringLiteral("nova-3");
        bool diarizationEnabled = true;
        bool smartFormatEnabled = true;
        bool punctuateEnabled = true;
        std::optional<QString> language;
        QStringList keyterms;
        std::chrono::milliseconds keepAliveInterval{5000};
        qint64 maxQueuedAudioBytes = 2'000'000;
        // Bounds of our own: the connection with its upgrade, and the provider's last
        // results after CloseStream, after which the connection is closed and what was
        // finalized by then is the result.
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds finalResultsWait{10000};

        // The defaults with the streaming endpoint on `streamingBase` (scheme, host, port).
        static Configuration defaultConfiguration(const QUrl& streamingBase);
    };

    DeepgramLiveSpeechToTextSession(QString apiKey, Configuration configuration,
                                    std::shared_ptr<platform::NetworkSession> session,
                                    LiveTranscriptionUpdateHandler onTranscriptUpdate);
    ~DeepgramLiveSpeechToTextSession() override;
    DeepgramLiveSpeechToTextSession(const DeepgramLiveSpeechToTextSession&) = delete;
    DeepgramLiveSpeechToTextSession& operator=(const DeepgramLiveSpeechToTextSession&) = delete;

    void appendAudio(const QByteArray& pcm16Data) override;

    // The streaming address: the endpoint with the listen query (model, encoding, rate,
    // interim results, diarize, smart format, punctuate, language, key terms).
    std::optional<QUrl> makeWebSocketURL() const override;

private:
    void tickLocked() override;
    std::optional<LiveTranscriptionUpdate> ingestLocked(const QByteArray& reply) override;
    QByteArrayList closingMessages() const override;
    void awaitLastResultsLocked(std::unique_lock<std::mutex>& lock) override;
    QString finalTranscriptLocked() const override;

    const Configuration configuration_;
    DeepgramStreamingTranscriptAccumulator accumulator_;
};

} // namespace rezuror
