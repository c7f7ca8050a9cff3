#include "cloud/DeepgramLiveSpeechToTextSession.h"

#include "cloud/CloudProviderEndpoints.h"
#include "cloud/CloudRequestSupport.h"
#include "cloud/DeepgramKeytermQueryItemsBuilder.h"
#include "cloud/LiveSessionStarting.h"
#include "platform/network/NetworkSession.h"

namespace rezuror {

namespace {

using platform::WebSocketTask;
using namespace std::chrono_literals;

const QByteArray keepAliveMessage = QByteArrayLiteral(R"({"type":"KeepAlive"})");
const QByteArray finalizeMessage = QByteArrayLiteral(R"({"type":"Finalize"})");
const QByteArray closeStreamMessage = QByteArrayLiteral(R"({"type":"CloseStream"})");

// How often a waiting receive looks whether the session still wants replies.
constexpr auto receivePollInterval = 200ms;
// A server that has not closed after our own close by then is left behind.
constexpr auto closeWait = 2s;

QString liveQueryFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

DeepgramLiveSpeechToTextSession::Configuration
DeepgramLiveSpeechToTextSession::Configuration::defaultConfiguration(const QUrl& streamingBase)
{
    Configuration configuration;
    configuration.endpoint =
        CloudProviderEndpoints::endpoint(streamingBase, QStringLiteral("/v1/listen"));
    return configuration;
}

DeepgramLiveSpeechToTextSession::DeepgramLiveSpeechToTextSession(
    QString apiKey, Configuration configuration, std::shared_ptr<platform::NetworkSession> session,
    LiveTranscriptionUpdateHandler onTranscriptUpdate)
    : apiKey_(std::move(apiKey)), configuration_(std::move(configuration)),
      session_(std::move(session)), onTranscriptUpdate_(std::move(onTranscriptUpdate))
{
}

DeepgramLiveSpeechToTextSession::~DeepgramLiveSpeechToTextSession()
{
    cancel();
    for (std::thread* thread : {&sendThread_, &receiveThread_, &keepAliveThread_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

std::optional<QUrl> DeepgramLiveSpeechToTextSession::makeWebSocketURL() const
{
    CloudRequestSupport::QueryItems items{
        {QStringLiteral("model"), configuration_.model},
        {QStringLiteral("encoding"), QStringLiteral("linear16")},
        {QStringLiteral("sample_rate"), QStringLiteral("16000")},
        {QStringLiteral("interim_results"), QStringLiteral("true")},
        {QStringLiteral("diarize"), liveQueryFlag(configuration_.diarizationEnabled)},
        {QStringLiteral("smart_format"), liveQueryFlag(configuration_.smartFormatEnabled)},
        {QStringLiteral("punctuate"), liveQueryFlag(configuration_.punctuateEnabled)},
    };
    if (CloudRequestSupport::isGivenLanguage(configuration_.language)) {
        items.emplace_back(QStringLiteral("language"), *configuration_.language);
    }
    const auto keyterms =
        DeepgramKeytermQueryItemsBuilder::queryItems(configuration_.model, configuration_.keyterms);
    items.insert(items.end(), keyterms.begin(), keyterms.end());
    const QUrl url = CloudRequestSupport::withQuery(configuration_.endpoint, items);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

DeepgramLiveSpeechToTextSession::State DeepgramLiveSpeechToTextSession::state() const
{
    const std::lock_guard lock(mutex_);
    return state_;
}

std::expected<void, CloudTranscriptionFailure> DeepgramLiveSpeechToTextSession::start()
{
    std::unique_lock lock(mutex_);
    if (auto answer = LiveSessionStarting::answerWithoutConnecting(state_, failure_)) {
        return *answer;
    }
    state_ = State::connecting;
    const std::optional<QUrl> url = makeWebSocketURL();
    if (!url) {
        failLocked(CloudSpeechToTextError::invalidResponse(), false);
        return std::unexpected(*failure_);
    }
    std::shared_ptr<WebSocketTask> socket = session_->webSocketTask(
        *url, {{"Authorization", "Token " + apiKey_.toUtf8()}}, configuration_.connectTimeout);
    socket_ = socket;
    if (auto opened = LiveSessionStarting::openWithoutTheLock(
            lock, *socket, isConnecting_, changed_, state_, failure_,
            [this](const URLLoadingError& error) { failLocked(error, false); });
        !opened) {
        return opened;
    }
    // Streaming before the threads run, so the first keep-alive goes out at once.
    if (state_ == State::connecting) {
        state_ = State::streaming;
    }
    receiveThread_ = std::thread([this] { runReceiveLoop(); });
    sendThread_ = std::thread([this] { runSendLoop(); });
    keepAliveThread_ = std::thread([this] { runKeepAliveLoop(); });
    changed_.notify_all();
    return {};
}

void DeepgramLiveSpeechToTextSession::appendAudio(const QByteArray& pcm16Data)
{
    const std::lock_guard lock(mutex_);
    if (state_ == State::idle || state_ == State::connecting || state_ == State::streaming) {
        enqueueLocked({true, pcm16Data});
    }
}

std::expected<QString, CloudTranscriptionFailure> DeepgramLiveSpeechToTextSession::finalize()
{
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
    case State::connecting:
    case State::streaming:
        state_ = State::finishing;
        break;
    case State::idle:
    case State::finishing:
        break;
    }
    keepAliveStopped_ = true;
    changed_.notify_all();

    // The send thread drains the queue, sends Finalize and CloseStream and ends; the receive
    // thread ends when the provider closes the connection after its last results.
    const auto bothLoopsEnded = [&] {
        return (sendLoopEnded_ && receiveLoopEnded_) || state_ == State::cancelled;
    };
    if (!changed_.wait_for(lock, configuration_.finalResultsWait, bothLoopsEnded)) {
        if (const std::shared_ptr<WebSocketTask> socket = socket_) {
            socket->close(WebSocketTask::normalClosure);
        }
        changed_.wait_for(lock, closeWait, bothLoopsEnded);
    }
    if (state_ == State::failed) {
        return std::unexpected(*failure_);
    }
    if (state_ == State::cancelled) {
        return std::unexpected(cancellationError());
    }
    if (socket_) {
        socket_->close(WebSocketTask::normalClosure);
        socket_.reset();
    }
    const QString transcript = accumulator_.finalizedTranscript();
    if (transcript.isEmpty()) {
        return std::unexpected(CloudSpeechToTextError::emptyTranscript());
    }
    state_ = State::finished;
    finishedTranscript_ = transcript;
    return transcript;
}

void DeepgramLiveSpeechToTextSession::cancel()
{
    const std::lock_guard lock(mutex_);
    state_ = State::cancelled;
    keepAliveStopped_ = true;
    if (socket_) {
        if (isConnecting_) {
            socket_->abort();
        } else {
            socket_->close(WebSocketTask::goingAway);
        }
        socket_.reset();
    }
    clearQueueLocked();
    changed_.notify_all();
}

void DeepgramLiveSpeechToTextSession::enqueueLocked(OutgoingMessage message)
{
    if (message.isAudio) {
        queuedAudioBytes_ += message.bytes.size();
        if (queuedAudioBytes_ > configuration_.maxQueuedAudioBytes) {
            failLocked(CloudSpeechToTextError::transcriptionFailed(
                           QStringLiteral("Live audio queue overflow.")),
                       true);
            clearQueueLocked();
            return;
        }
    }
    sendQueue_.push_back(std::move(message));
    changed_.notify_all();
}

std::optional<DeepgramLiveSpeechToTextSession::OutgoingMessage>
DeepgramLiveSpeechToTextSession::dequeueLocked()
{
    if (sendQueueHeadIndex_ >= sendQueue_.size()) {
        clearQueueLocked();
        return std::nullopt;
    }
    const std::size_t index = sendQueueHeadIndex_++;
    OutgoingMessage message = std::move(sendQueue_[index]);
    // The consumed prefix goes only now and then, so taking a message stays cheap.
    if (index >= 63) {
        sendQueue_.erase(sendQueue_.begin(),
                         sendQueue_.begin() + static_cast<std::ptrdiff_t>(sendQueueHeadIndex_));
        sendQueueHeadIndex_ = 0;
    }
    if (message.isAudio) {
        queuedAudioBytes_ = std::max<qint64>(0, queuedAudioBytes_ - message.bytes.size());
    }
    return message;
}

void DeepgramLiveSpeechToTextSession::clearQueueLocked()
{
    sendQueue_.clear();
    sendQueueHeadIndex_ = 0;
    queuedAudioBytes_ = 0;
}

void DeepgramLiveSpeechToTextSession::failLocked(CloudTranscriptionFailure failure,
                                                 bool closeSocket)
{
    state_ = State::failed;
    failure_ = std::move(failure);
    keepAliveStopped_ = true;
    if (closeSocket && socket_) {
        socket_->close(WebSocketTask::goingAway);
        socket_.reset();
    }
    changed_.notify_all();
}

bool DeepgramLiveSpeechToTextSession::isSendingStateLocked() const
{
    return state_ == State::idle || state_ == State::connecting || state_ == State::streaming ||
           state_ == State::finishing;
}

void DeepgramLiveSpeechToTextSession::runSendLoop()
{
    std::unique_lock lock(mutex_);
    while (isSendingStateLocked()) {
        if (std::optional<OutgoingMessage> message = dequeueLocked()) {
            const std::shared_ptr<WebSocketTask> socket = socket_;
            if (!socket) {
                continue;
            }
            lock.unlock();
            const auto sent = socket->send({message->isAudio ? WebSocketTask::Message::Kind::binary
                                                             : WebSocketTask::Message::Kind::text,
                                            message->bytes});
            lock.lock();
            if (!sent) {
                if (isSendingStateLocked()) {
                    failLocked(sent.error(), true);
                }
                break;
            }
            continue;
        }
        if (state_ == State::finishing) {
            const std::shared_ptr<WebSocketTask> socket = socket_;
            if (!socket) {
                break;
            }
            lock.unlock();
            auto sent = socket->send({WebSocketTask::Message::Kind::text, finalizeMessage});
            if (sent) {
                sent = socket->send({WebSocketTask::Message::Kind::text, closeStreamMessage});
            }
            lock.lock();
            if (!sent && isSendingStateLocked()) {
                failLocked(sent.error(), false);
            }
            break;
        }
        changed_.wait(lock, [&] {
            return sendQueueHeadIndex_ < sendQueue_.size() || state_ != State::streaming;
        });
    }
    sendLoopEnded_ = true;
    changed_.notify_all();
}

void DeepgramLiveSpeechToTextSession::runReceiveLoop()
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
            accumulator_.ingest(message->data);
            LiveTranscriptionUpdate current = accumulator_.liveUpdate();
            if (const QString transcript = current.transcript();
                transcript != lastPublishedTranscript_) {
                lastPublishedTranscript_ = transcript;
                update = std::move(current);
            }
        }
        if (update && onTranscriptUpdate_) {
            onTranscriptUpdate_(*update);
        }
    }
    const std::lock_guard lock(mutex_);
    receiveLoopEnded_ = true;
    changed_.notify_all();
}

void DeepgramLiveSpeechToTextSession::runKeepAliveLoop()
{
    std::unique_lock lock(mutex_);
    while (!keepAliveStopped_) {
        if (state_ == State::streaming) {
            // Straight into the queue: control messages are not charged to the audio bound.
            sendQueue_.push_back({false, keepAliveMessage});
            changed_.notify_all();
        } else if (state_ != State::idle && state_ != State::connecting) {
            break;
        }
        changed_.wait_for(lock, configuration_.keepAliveInterval,
                          [&] { return keepAliveStopped_; });
    }
}

} // namespace rezuror
