#pragma once

#include "cloud/LiveSpeechToTextSession.h"

#include <QByteArrayList>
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

// What every live session that streams over one WebSocket does alike: the connection with
// its upgrade, one ordered send queue with a bound, and three threads of its own (one sends
// the queue in order, one reads the replies, one ticks every interval while streaming); at
// the end the queue is drained before the connection closes. A provider's session adds its
// wire format through the hooks, each called with `mutex_` held and never with the socket
// in use by the caller.
//
// A final subclass calls `stopThreads` first in its destructor: the threads call its hooks,
// so they must have ended before any of its members goes.
class WebSocketLiveSpeechToTextSession : public LiveSpeechToTextSession {
public:
    enum class State { idle, connecting, streaming, finishing, finished, cancelled, failed };

    ~WebSocketLiveSpeechToTextSession() override;
    WebSocketLiveSpeechToTextSession(const WebSocketLiveSpeechToTextSession&) = delete;
    WebSocketLiveSpeechToTextSession& operator=(const WebSocketLiveSpeechToTextSession&) = delete;

    std::expected<void, CloudTranscriptionFailure> start() final;
    std::expected<QString, CloudTranscriptionFailure> finalize() final;
    void cancel() final;

    // The streaming address with the provider's query; none when it cannot be made.
    virtual std::optional<QUrl> makeWebSocketURL() const = 0;
    State state() const;

protected:
    struct OutgoingMessage {
        bool isBinary = false; // a binary PCM frame, charged to the queued bytes; else text
        QByteArray bytes;
    };

    // How one provider's stream is opened and how much it may queue. A bound that is not
    // given does not apply; the failure of an overflow says `overflowMessage`.
    struct Streaming {
        QByteArray authorization; // the value of the upgrade's Authorization header
        std::chrono::milliseconds connectTimeout;
        std::chrono::milliseconds tickInterval;
        std::optional<qint64> maxQueuedBinaryBytes;
        std::optional<qint64> maxQueuedMessages;
        QString overflowMessage;
    };

    WebSocketLiveSpeechToTextSession(std::shared_ptr<platform::NetworkSession> session,
                                     LiveTranscriptionUpdateHandler onTranscriptUpdate,
                                     Streaming streaming);

    // Cancels what still runs and waits for the threads.
    void stopThreads();

    // Text messages that go first on the wire, before anything queued.
    virtual QByteArrayList openingMessages() const { return {}; }
    // Called every tick interval while streaming.
    virtual void tickLocked() = 0;
    // Takes one reply and returns the live update it leads to, if any; only an update whose
    // transcript differs from the last one published reaches the handler.
    virtual std::optional<LiveTranscriptionUpdate> ingestLocked(const QByteArray& reply) = 0;
    // Called once `finalize` has begun the end, before the queue drains.
    virtual void finishingLocked() {}
    // Text messages the send thread sends after the drained queue, in order, before it ends.
    virtual QByteArrayList closingMessages() const { return {}; }
    // Waits, within the provider's own bounds, for its last results after the end began.
    virtual void awaitLastResultsLocked(std::unique_lock<std::mutex>& lock) = 0;
    // The final transcript once the results are in; empty when there is no text.
    virtual QString finalTranscriptLocked() const = 0;
    // Drops what a cancelled session had gathered.
    virtual void discardTranscriptLocked() {}

    // Whether audio handed over now still goes out.
    bool acceptsAudioLocked() const;
    void enqueueLocked(OutgoingMessage message);
    void failLocked(CloudTranscriptionFailure failure, bool closeSocket);
    // Waits at most `timeout` for `done`, or for a cancel; true when `done` holds.
    template <typename Done>
    bool waitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout,
                    Done done)
    {
        return changed_.wait_for(lock, timeout, [&] {
            return done() || state_ == State::cancelled;
        }) && state_ != State::cancelled;
    }
    bool sendLoopEndedLocked() const { return sendLoopEnded_; }
    bool receiveLoopEndedLocked() const { return receiveLoopEnded_; }
    // Closes the connection normally without letting go of it, so that the receive thread
    // sees the end.
    void closeSocketLocked();

    mutable std::mutex mutex_;

private:
    std::optional<OutgoingMessage> dequeueLocked();
    void clearQueueLocked();
    bool isSendingStateLocked() const;
    // Sends `message` with the lock released; a failure is recorded with `closeOnFailure`.
    bool sendUnlocked(std::unique_lock<std::mutex>& lock, const OutgoingMessage& message,
                      bool closeOnFailure);
    std::expected<void, CloudTranscriptionFailure> openUnlocked(std::unique_lock<std::mutex>& lock);

    void runSendLoop();
    void runReceiveLoop();
    void runTickLoop();

    const std::shared_ptr<platform::NetworkSession> session_;
    const LiveTranscriptionUpdateHandler onTranscriptUpdate_;
    const Streaming streaming_;

    std::condition_variable changed_;
    State state_ = State::idle;
    std::optional<CloudTranscriptionFailure> failure_;
    bool isConnecting_ = false;
    std::shared_ptr<platform::WebSocketTask> socket_;
    std::vector<OutgoingMessage> sendQueue_;
    std::size_t sendQueueHeadIndex_ = 0;
    qint64 queuedBinaryBytes_ = 0;
    bool tickStopped_ = false;
    bool sendLoopEnded_ = false;
    bool receiveLoopEnded_ = false;
    QString lastPublishedTranscript_;
    QString finishedTranscript_;

    std::thread sendThread_;
    std::thread receiveThread_;
    std::thread tickThread_;
};

} // namespace rezuror
