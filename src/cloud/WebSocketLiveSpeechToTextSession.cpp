/*
 * Runs a live transcription over one WebSocket. start() opens the connection and only then
 * launches the three threads; enqueueLocked feeds the send thread, replies pass through
 * ingestLocked to the update handler, and finalize() lets the queue drain before it closes the
 * socket. The shared state is guarded by mutex_, and changed_ wakes those who wait on it. The
 * blocking socket calls (open, send, receive) run without the lock on a local copy of the shared
 * pointer, so cancel() can drop socket_ meanwhile, and state_ must be looked at again once the
 * lock is back.
 */
#include "cloud/WebSocketLiveSpeechToTextSession.h"

#include "platform/network/NetworkSession.h"

#include <algorithm>

namespace rezuror {

namespace {

using platform::WebSocketTask;
using namespace std::chrono_literals;

// How often a waiting receive looks whether the session still wants replies.
constexpr auto receivePollInterval = 200ms;
// The consumed prefix of the send queue goes only every this many messages, so that taking
// a message stays cheap.
constexpr std::size_t queueCompactionStride = 64;

} // namespace

WebSocketLiveSpeechToTextSession::WebSocketLiveSpeechToTextSession(
    std::shared_ptr<platform::NetworkSession> session,
    LiveTranscriptionUpdateHandler onTranscriptUpdate, Streaming streaming)
    : session_(std::move(session)), onTranscriptUpdate_(std::move(onTranscriptUpdate)),
      streaming_(std::move(streaming))
{
}

WebSocketLiveSpeechToTextSession::~WebSocketLiveSpeechToTextSession()
{
    stopThreads();
}

// Must not run on one of the three threads, for instance from the update handler, since a thread
// cannot join itself. A second call finds nothing joinable, so the base destructor may repeat what
// a subclass already did.
void WebSocketLiveSpeechToTextSession::stopThreads()
{
    // Cancelling first makes the loops leave, and it releases mutex_ before the joins; the threads
    // need that mutex to finish.
    cancel();
    for (std::thread* thread : {&sendThread_, &receiveThread_, &tickThread_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

WebSocketLiveSpeechToTextSession::State WebSocketLiveSpeechToTextSession::state() const
{
    const std::lock_guard lock(mutex_);
    return state_;
}

// Only an idle session connects. A repeated call succeeds without doing anything, even while
// another thread is still connecting, and a cancelled or failed session cannot be restarted.
std::expected<void, CloudTranscriptionFailure> WebSocketLiveSpeechToTextSession::start()
{
    std::unique_lock lock(mutex_);
    switch (state_) {
    case State::idle:
        break;
    case State::connecting:
    case State::streaming:
    case State::finishing:
    case State::finished:
        return {};
    case State::cancelled:
        return std::unexpected(cancellationError());
    case State::failed:
        // The failed state is set only in failLocked, together with failure_, so the dereference
        // always finds a value.
        return std::unexpected(*failure_);
    }
    state_ = State::connecting;
    const std::optional<QUrl> url = makeWebSocketURL();
    if (!url) {
        failLocked(CloudSpeechToTextError::invalidResponse(), false);
        return std::unexpected(*failure_);
    }
    socket_ = session_->webSocketTask(*url, {{"Authorization", streaming_.authorization}},
                                      streaming_.connectTimeout);
    // Messages may have been queued while the session was idle, so the opening ones are inserted
    // at the head: with a, b waiting and x, y opening, the wire order is x, y, a, b. They skip the
    // bounds in enqueueLocked.
    const QByteArrayList opening = openingMessages();
    for (qsizetype index = 0; index < opening.size(); ++index) {
        sendQueue_.insert(sendQueue_.begin() +
                              static_cast<std::ptrdiff_t>(sendQueueHeadIndex_ + index),
                          {false, opening[index]});
    }
    if (auto opened = openUnlocked(lock); !opened) {
        return opened;
    }
    // Streaming before the threads run, so the first tick comes at once.
    if (state_ == State::connecting) {
        state_ = State::streaming;
    }
    receiveThread_ = std::thread([this] { runReceiveLoop(); });
    sendThread_ = std::thread([this] { runSendLoop(); });
    tickThread_ = std::thread([this] { runTickLoop(); });
    changed_.notify_all();
    return {};
}

std::expected<void, CloudTranscriptionFailure>
WebSocketLiveSpeechToTextSession::openUnlocked(std::unique_lock<std::mutex>& lock)
{
    // The lock is released for the upgrade, so that a cancel meanwhile can abort it.
    const std::shared_ptr<WebSocketTask> socket = socket_;
    // Set in the same lock hold that made the state connecting, so cancel() knows to abort and
    // finalize() knows to wait.
    isConnecting_ = true;
    lock.unlock();
    const auto opened = socket->open();
    lock.lock();
    isConnecting_ = false;
    changed_.notify_all();
    // A cancel or failure that came meanwhile wins.
    if (state_ == State::cancelled) {
        return std::unexpected(cancellationError());
    }
    if (state_ == State::failed) {
        return std::unexpected(*failure_);
    }
    if (!opened) {
        failLocked(opened.error(), false);
        return std::unexpected(*failure_);
    }
    return {};
}

// Blocks until the last results are in or the provider's wait gives up. Calling it again after
// success returns the stored transcript.
std::expected<QString, CloudTranscriptionFailure> WebSocketLiveSpeechToTextSession::finalize()
{
    // A session that was never started connects here, so that audio queued while idle still gets
    // sent.
    if (const auto started = start(); !started) {
        const std::lock_guard lock(mutex_);
        if (state_ != State::cancelled && state_ != State::failed) {
            failLocked(started.error(), true);
        }
        return std::unexpected(started.error());
    }
    std::unique_lock lock(mutex_);
    // A start running on another thread decides first whether there is a connection.
    changed_.wait(lock, [&] { return !isConnecting_; });
    switch (state_) {
    case State::failed:
        return std::unexpected(*failure_);
    case State::cancelled:
        return std::unexpected(cancellationError());
    case State::finished:
        return finishedTranscript_;
    case State::idle:
    case State::connecting:
    case State::streaming:
    case State::finishing:
        break;
    }
    state_ = State::finishing;
    // Ticks run under the lock and check this flag first, so none can follow finishingLocked.
    tickStopped_ = true;
    finishingLocked();
    changed_.notify_all();

    // The wait gives up the lock, so a cancel or a failure may have come in; both are checked
    // before the transcript is used.
    awaitLastResultsLocked(lock);
    if (state_ == State::failed) {
        return std::unexpected(*failure_);
    }
    if (state_ == State::cancelled) {
        return std::unexpected(cancellationError());
    }
    if (socket_) {
        socket_->close(WebSocketTask::normalClosure);
        // Without a socket the receive loop ends at its next check.
        socket_.reset();
    }
    const QString transcript = finalTranscriptLocked();
    if (transcript.isEmpty()) {
        return std::unexpected(CloudSpeechToTextError::emptyTranscript());
    }
    state_ = State::finished;
    finishedTranscript_ = transcript;
    return transcript;
}

// Works in any state, even after finishing: the session then counts as cancelled and finalize() no
// longer returns the transcript.
void WebSocketLiveSpeechToTextSession::cancel()
{
    const std::lock_guard lock(mutex_);
    state_ = State::cancelled;
    tickStopped_ = true;
    if (socket_) {
        // An upgrade still blocked in open() has to be aborted; openUnlocked holds its own
        // pointer, so the reset below does not destroy the socket under it.
        if (isConnecting_) {
            socket_->abort();
        } else {
            socket_->close(WebSocketTask::goingAway);
        }
        socket_.reset();
    }
    clearQueueLocked();
    discardTranscriptLocked();
    changed_.notify_all();
}

// Idle counts because audio queued before start() is kept for the connection; once finishing
// begins, new audio is refused.
bool WebSocketLiveSpeechToTextSession::acceptsAudioLocked() const
{
    return state_ == State::idle || state_ == State::connecting || state_ == State::streaming;
}

void WebSocketLiveSpeechToTextSession::enqueueLocked(OutgoingMessage message)
{
    bool overflows = false;
    if (message.isBinary) {
        // The new message is counted before the comparison, so reaching the bound exactly is
        // allowed: with a bound of 100 and 60 queued, 40 more bytes fit and 41 overflow.
        queuedBinaryBytes_ += message.bytes.size();
        overflows = streaming_.maxQueuedBinaryBytes &&
                    queuedBinaryBytes_ > *streaming_.maxQueuedBinaryBytes;
    }
    if (streaming_.maxQueuedMessages) {
        // Counts what waits without the new message, hence the >= below: with a bound of 10, the
        // eleventh waiting message overflows. Slots before the head index are already taken and do
        // not count.
        const auto pending = static_cast<qint64>(sendQueue_.size() - sendQueueHeadIndex_);
        overflows = overflows || pending >= *streaming_.maxQueuedMessages;
    }
    if (overflows) {
        // An overflow ends the whole session instead of dropping one message, so no gap in the
        // audio goes unnoticed.
        failLocked(CloudSpeechToTextError::transcriptionFailed(streaming_.overflowMessage), true);
        clearQueueLocked();
        return;
    }
    sendQueue_.push_back(std::move(message));
    changed_.notify_all();
}

std::optional<WebSocketLiveSpeechToTextSession::OutgoingMessage>
WebSocketLiveSpeechToTextSession::dequeueLocked()
{
    if (sendQueueHeadIndex_ >= sendQueue_.size()) {
        clearQueueLocked();
        return std::nullopt;
    }
    const std::size_t index = sendQueueHeadIndex_++;
    OutgoingMessage message = std::move(sendQueue_[index]);
    // With a long queue, taking the 64th message (index 63) erases the first 64 slots and moves
    // the head back to 0. A queue that runs empty earlier is cleared above.
    if (index + 1 >= queueCompactionStride) {
        sendQueue_.erase(sendQueue_.begin(),
                         sendQueue_.begin() + static_cast<std::ptrdiff_t>(sendQueueHeadIndex_));
        sendQueueHeadIndex_ = 0;
    }
    if (message.isBinary) {
        queuedBinaryBytes_ = std::max<qint64>(0, queuedBinaryBytes_ - message.bytes.size());
    }
    return message;
}

void WebSocketLiveSpeechToTextSession::clearQueueLocked()
{
    sendQueue_.clear();
    sendQueueHeadIndex_ = 0;
    queuedBinaryBytes_ = 0;
}

// Overwrites whatever state there was, so a caller that had released the lock must first check
// that no cancel came in between.
void WebSocketLiveSpeechToTextSession::failLocked(CloudTranscriptionFailure failure,
                                                  bool closeSocket)
{
    state_ = State::failed;
    failure_ = std::move(failure);
    tickStopped_ = true;
    if (closeSocket && socket_) {
        socket_->close(WebSocketTask::goingAway);
        socket_.reset();
    }
    changed_.notify_all();
}

void WebSocketLiveSpeechToTextSession::closeSocketLocked()
{
    if (socket_) {
        socket_->close(WebSocketTask::normalClosure);
    }
}

bool WebSocketLiveSpeechToTextSession::isSendingStateLocked() const
{
    return acceptsAudioLocked() || state_ == State::finishing;
}

// Needs a non-null socket_ and the lock held; the lock is held again on return.
bool WebSocketLiveSpeechToTextSession::sendUnlocked(std::unique_lock<std::mutex>& lock,
                                                    const OutgoingMessage& message,
                                                    bool closeOnFailure)
{
    const std::shared_ptr<WebSocketTask> socket = socket_;
    lock.unlock();
    const auto sent = socket->send({message.isBinary ? WebSocketTask::Message::Kind::binary
                                                     : WebSocketTask::Message::Kind::text,
                                    message.bytes});
    lock.lock();
    // A send that fails because the session was cancelled meanwhile must not turn the cancelled
    // state into failed.
    if (!sent && isSendingStateLocked()) {
        failLocked(sent.error(), closeOnFailure);
    }
    return sent.has_value();
}

void WebSocketLiveSpeechToTextSession::runSendLoop()
{
    std::unique_lock lock(mutex_);
    while (isSendingStateLocked() && socket_) {
        if (std::optional<OutgoingMessage> message = dequeueLocked()) {
            if (!sendUnlocked(lock, *message, true)) {
                break;
            }
            continue;
        }
        // The queue is empty here, so the closing messages follow all the audio. The socket is
        // checked before each one because every send releases the lock.
        if (state_ == State::finishing) {
            for (const QByteArray& closing : closingMessages()) {
                if (!socket_ || !sendUnlocked(lock, {false, closing}, false)) {
                    break;
                }
            }
            break;
        }
        changed_.wait(lock, [&] {
            return sendQueueHeadIndex_ < sendQueue_.size() || state_ != State::streaming;
        });
    }
    // Set however the loop ends, so that a provider waiting through sendLoopEndedLocked is not
    // left hanging.
    sendLoopEnded_ = true;
    changed_.notify_all();
}

void WebSocketLiveSpeechToTextSession::runReceiveLoop()
{
    while (true) {
        std::shared_ptr<WebSocketTask> socket;
        {
            const std::lock_guard lock(mutex_);
            if (state_ == State::finished || state_ == State::cancelled || !socket_) {
                break;
            }
            socket = socket_;
        }
        // The short timeout bounds how long this thread can miss a state change, and so how long a
        // join waits for it.
        const auto message = socket->receive(receivePollInterval);
        if (!message) {
            if (message.error().code == URLLoadingError::Code::timedOut) {
                continue;
            }
            break; // the connection closed or failed: only this loop ends
        }
        std::optional<LiveTranscriptionUpdate> update;
        {
            const std::lock_guard lock(mutex_);
            update = ingestLocked(message->data);
            if (update) {
                // The last transcript starts out empty, so a first update without text is not
                // published either.
                if (QString transcript = update->transcript();
                    transcript != lastPublishedTranscript_) {
                    lastPublishedTranscript_ = std::move(transcript);
                } else {
                    update.reset();
                }
            }
            // A provider's wait for its last results may hang on this reply.
            changed_.notify_all();
        }
        // Called without the lock, so the handler may call state() or cancel() without a deadlock;
        // it runs on the receive thread.
        if (update && onTranscriptUpdate_) {
            onTranscriptUpdate_(*update);
        }
    }
    const std::lock_guard lock(mutex_);
    receiveLoopEnded_ = true;
    changed_.notify_all();
}

void WebSocketLiveSpeechToTextSession::runTickLoop()
{
    std::unique_lock lock(mutex_);
    while (!tickStopped_) {
        if (state_ == State::streaming) {
            tickLocked();
        } else if (state_ != State::idle && state_ != State::connecting) {
            break;
        }
        // The predicate looks only at tickStopped_, so the many other notifications on changed_ do
        // not bring a tick forward, while a stop ends the wait at once.
        changed_.wait_for(lock, streaming_.tickInterval, [&] { return tickStopped_; });
    }
}

} // namespace rezuror
