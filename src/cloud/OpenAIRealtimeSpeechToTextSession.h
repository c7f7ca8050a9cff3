#pragma once

#include "cloud/WebSocketLiveSpeechToTextSession.h"

#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace rezuror {

namespace platform {
class NetworkSession;
} // namespace platform

// Streams one live recording of 24 kHz mono PCM to OpenAI's realtime API in transcription
// mode. The server's turn detection is off: every commit interval the session commits the
// audio sent so far if it heard speech since the last commit, and keeps the transcribed items
// in conversation order. Every message is text: the PCM goes base64 in append events.
class OpenAIRealtimeSpeechToTextSession final : public WebSocketLiveSpeechToTextSession {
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

    void appendAudio(const QByteArray& pcm16Data) override;

    std::optional<QUrl> makeWebSocketURL() const override;
    QByteArray makeSessionUpdateEventJSON() const;
    // Whether any of the samples the speech check looks at is loud enough to be speech.
    static bool containsSpeech(const QByteArray& pcm16Data);

private:
    QByteArrayList openingMessages() const override;
    // Commits the audio sent since the last commit if it held speech: only that is worth a
    // transcription request.
    void tickLocked() override;
    std::optional<LiveTranscriptionUpdate> ingestLocked(const QByteArray& reply) override;
    void finishingLocked() override;
    void awaitLastResultsLocked(std::unique_lock<std::mutex>& lock) override;
    QString finalTranscriptLocked() const override;
    void discardTranscriptLocked() override;

    void insertItemIDLocked(const QString& id, const std::optional<QString>& previousID);
    QString combinedTranscriptLocked() const;
    LiveTranscriptionUpdate currentUpdateLocked() const;

    const Configuration configuration_;

    bool hasSpeechSinceLastCommit_ = false;
    int pendingCommitRequestCount_ = 0;
    std::set<QString> pendingCommittedItemIDs_;
    std::map<QString, TranscriptItem> itemsByID_;
    std::vector<QString> orderedItemIDs_;
};

} // namespace rezuror
