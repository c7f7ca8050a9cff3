#pragma once

#include "cloud/LiveSpeechToTextSession.h"

#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace rezuror {

namespace platform {
class NetworkSession;
class WebSocketTask;
} // namespace platform

// Streams one live recording of 24 kHz mono PCM to OpenAI's realtime API in transcription
// mode. The server's turn detection is off: every commit interval the session commits the
// audio sent so far if it heard speech since the last commit, and keeps the transcribed items
// in conversation order. Three threads of its own: sending, receiving and the commit check.
class OpenAIRealtimeSpeechToTextSession final : public LiveSpeechToTextSession {
public:
    struct Configuration {
        QUrl endpoint; // wss, path "/v1/realtime"; the query comes from `makeWebSocketURL`
        QString realtimeModel = QStringLiteral("gpt-realtime");
        QString transcriptionModel = QStringLiteral("gpt-4o-transcribe");
        std::chrono::milliseconds commitInterval{700};
        int maxQueuedMessages = 2048;
        // How long `finalize` waits for the transcriptions still outstanding.
        std::chrono::milliseconds pendingTranscriptionsWait{6000};
        // Bounds of our own: the connection with its upgrade, and sending what is queued
        // (the final commit included) at the end.
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds sendDrainWait{10000};

        static Configuration defaultConfiguration(const QUrl& base);
    };

    enum class State { idle, connecting, streaming, finishing, finished, cancelled, failed };

    struct TranscriptItem {
        std::optional<QString> previousItemID;
        QString interimText;
        std::optional<QString> finalText;
    };

    OpenAIRealtimeSpeechToTextSession(QString apiKey, Configuration configuration,
                                      std::shared_ptr<platform::NetworkSession> session,
                                      LiveTranscriptionUpdateHandler onTranscriptUpdate);
    ~OpenAIRealtimeSpeechToTextSession() override;
    OpenAIRealtimeSpeechToTextSession(const OpenAIRealtimeSpeechToTextSession&) = delete;
    OpenAIRealtimeSpeechToTextSession& operator=(const OpenAIRealtimeSpeechToTextSession&) = delete;

    std::expected<void, CloudTranscriptionFailure> start() override;
    void appendAudio(const QByteArray& pcm16Data) override;
    std::expected<QString, CloudTranscriptionFailure> finalize() override;
    void cancel() override;

    std::optional<QUrl> makeWebSocketURL() const;
    QByteArray makeSessionUpdateEventJSON() const;
    State state() const;
    // Whether any of the samples the speech check looks at is loud enough to be speech.
    static bool containsSpeech(const QByteArray& pcm16Data);

private:
    void enqueueLocked(QByteArray text);
    void failLocked(CloudTranscriptionFailure failure, bool closeSocket);
    bool isSendingStateLocked() const;
    // The update to publish when the combined transcript changed.
    std::optional<LiveTranscriptionUpdate> handleServerEventLocked(const QByteArray& data);
    void insertItemIDLocked(const QString& id, const std::optional<QString>& previousID);
    QString combinedTranscriptLocked() const;
    std::optional<LiveTranscriptionUpdate> publishableUpdateLocked();

    void runSendLoop();
    void runReceiveLoop();
    void runCommitLoop();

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
    std::vector<QByteArray> sendQueue_;
    std::size_t sendQueueHeadIndex_ = 0;
    bool commitStopped_ = false;
    bool receiveStopped_ = false;
    bool sendLoopEnded_ = false;
    bool hasSpeechSinceLastCommit_ = false;
    int pendingCommitRequestCount_ = 0;
    std::set<QString> pendingCommittedItemIDs_;
    std::map<QString, TranscriptItem> itemsByID_;
    std::vector<QString> orderedItemIDs_;
    QString lastPublishedTranscript_;
    QString finishedTranscript_;

    std::thread sendThread_;
    std::thread receiveThread_;
    std::thread commitThread_;
};

} // namespace rezuror
