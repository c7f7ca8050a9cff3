#pragma once

#include "cloud/DeepgramStreamingTranscriptAccumulator.h"
#include "cloud/LiveSpeechToTextSession.h"

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rezuror {

namespace platform {
class NetworkSession;
class WebSocketTask;
} // namespace platform

// Streams one live recording of 16 kHz mono PCM to Deepgram's streaming listen API and turns
// its result messages into live updates. Three threads of its own: one sends the queued
// messages in order, one reads the replies into the accumulator, one queues a keep-alive
// every interval while streaming.
class DeepgramLiveSpeechToTextSession final : public LiveSpeechToTextSession {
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

    enum class State { idle, connecting, streaming, finishing, finished, cancelled, failed };

    DeepgramLiveSpeechToTextSession(QString apiKey, Configuration configuration,
                                    std::shared_ptr<platform::NetworkSession> session,
                                    LiveTranscriptionUpdateHandler onTranscriptUpdate);
    // Cancels what still runs and waits for the session's threads.
    ~DeepgramLiveSpeechToTextSession() override;
    DeepgramLiveSpeechToTextSession(const DeepgramLiveSpeechToTextSession&) = delete;
    DeepgramLiveSpeechToTextSession& operator=(const DeepgramLiveSpeechToTextSession&) = delete;

    std::expected<void, CloudTranscriptionFailure> start() override;
    void appendAudio(const QByteArray& pcm16Data) override;
    std::expected<QString, CloudTranscriptionFailure> finalize() override;
    void cancel() override;

    // The streaming address: the endpoint with the listen query (model, encoding, rate,
    // interim results, diarize, smart format, punctuate, language, key terms).
    std::optional<QUrl> makeWebSocketURL() const;
    State state() const;

private:
    struct OutgoingMessage {
        bool isAudio = false; // a binary PCM frame, charged to the queued bytes; else text
        QByteArray bytes;
    };

    void enqueueLocked(OutgoingMessage message);
    std::optional<OutgoingMessage> dequeueLocked();
    void clearQueueLocked();
    void failLocked(CloudTranscriptionFailure failure, bool closeSocket);
    bool isSendingStateLocked() const;

    void runSendLoop();
    void runReceiveLoop();
    void runKeepAliveLoop();

    const QString apiKey_;
    const Configuration configuration_;
    const std::shared_ptr<platform::NetworkSession> session_;
    const LiveTranscriptionUpdateHandler onTranscriptUpdate_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::idle;
    std::optional<CloudTranscriptionFailure> failure_;
    bool isConnecting_ = false;
    std::shared_ptr<platform::WebSocketTask> socket_;
    std::vector<OutgoingMessage> sendQueue_;
    std::size_t sendQueueHeadIndex_ = 0;
    qint64 queuedAudioBytes_ = 0;
    bool keepAliveStopped_ = false;
    bool sendLoopEnded_ = false;
    bool receiveLoopEnded_ = false;
    DeepgramStreamingTranscriptAccumulator accumulator_;
    QString lastPublishedTranscript_;
    QString finishedTranscript_;

    std::thread sendThread_;
    std::thread receiveThread_;
    std::thread keepAliveThread_;
};

} // namespace rezuror
