#include "cloud/OpenAIRealtimeSpeechToTextSession.h"

#include "cloud/CloudProviderEndpoints.h"
#include "cloud/CloudRequestSupport.h"
#include "cloud/LiveSessionStarting.h"
#include "platform/network/NetworkSession.h"
#include "transcription/TranscriptionContentGuard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>

namespace rezuror {

namespace {

using platform::WebSocketTask;
using namespace std::chrono_literals;

const QByteArray commitMessage = QByteArrayLiteral(R"({"type":"input_audio_buffer.commit"})");

constexpr auto receivePollInterval = 200ms;

std::optional<QString> stringMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

OpenAIRealtimeSpeechToTextSession::Configuration
OpenAIRealtimeSpeechToTextSession::Configuration::defaultConfiguration(const QUrl& base)
{
    Configuration configuration;
    configuration.endpoint = CloudProviderEndpoints::endpoint(base, QStringLiteral("/v1/realtime"));
    return configuration;
}

OpenAIRealtimeSpeechToTextSession::OpenAIRealtimeSpeechToTextSession(
    QString apiKey, Configuration configuration, std::shared_ptr<platform::NetworkSession> session,
    LiveTranscriptionUpdateHandler onTranscriptUpdate)
    : apiKey_(std::move(apiKey)), configuration_(std::move(configuration)),
      session_(std::move(session)), onTranscriptUpdate_(std::move(onTranscriptUpdate))
{
}

OpenAIRealtimeSpeechToTextSession::~OpenAIRealtimeSpeechToTextSession()
{
    cancel();
    for (std::thread* thread : {&sendThread_, &receiveThread_, &commitThread_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

std::optional<QUrl> OpenAIRealtimeSpeechToTextSession::makeWebSocketURL() const
{
    const QUrl url = CloudRequestSupport::withQuery(
        configuration_.endpoint, {{QStringLiteral("model"), configuration_.realtimeModel}});
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QByteArray OpenAIRealtimeSpeechToTextSession::makeSessionUpdateEventJSON() const
{
    const QJsonObject input{
        {QStringLiteral("format"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("audio/pcm")},
                     {QStringLiteral("rate"), 24000}}},
        {QStringLiteral("transcription"),
         QJsonObject{{QStringLiteral("model"), configuration_.transcriptionModel}}},
        {QStringLiteral("turn_detection"), QJsonValue::Null},
    };
    const QJsonObject event{
        {QStringLiteral("type"), QStringLiteral("session.update")},
        {QStringLiteral("session"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("transcription")},
                     {QStringLiteral("audio"), QJsonObject{{QStringLiteral("input"), input}}}}},
    };
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

OpenAIRealtimeSpeechToTextSession::State OpenAIRealtimeSpeechToTextSession::state() const
{
    const std::lock_guard lock(mutex_);
    return state_;
}

bool OpenAIRealtimeSpeechToTextSession::containsSpeech(const QByteArray& pcm16Data)
{
    const qsizetype bytes = pcm16Data.size();
    if (bytes < 2) {
        return false;
    }
    // About 64 samples of the chunk, evenly spread.
    const qsizetype step = std::max<qsizetype>(1, bytes / 128);
    const qsizetype samples = bytes / 2;
    for (qsizetype index = 0; index < samples; index += step) {
        const qint16 sample = qFromLittleEndian<qint16>(pcm16Data.constData() + 2 * index);
        if (sample >= 200 || sample <= -200) {
            return true;
        }
    }
    return false;
}

std::expected<void, CloudTranscriptionFailure> OpenAIRealtimeSpeechToTextSession::start()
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
        *url, {{"Authorization", "Bearer " + apiKey_.toUtf8()}}, configuration_.connectTimeout);
    socket_ = socket;
    // The session update goes first on the wire.
    sendQueue_.insert(sendQueue_.begin() + static_cast<std::ptrdiff_t>(sendQueueHeadIndex_),
                      makeSessionUpdateEventJSON());
    if (auto opened = LiveSessionStarting::openWithoutTheLock(
            lock, *socket, isConnecting_, changed_, state_, failure_,
            [this](const URLLoadingError& error) { failLocked(error, false); });
        !opened) {
        return opened;
    }
    if (state_ == State::connecting) {
        state_ = State::streaming;
    }
    receiveThread_ = std::thread([this] { runReceiveLoop(); });
    sendThread_ = std::thread([this] { runSendLoop(); });
    commitThread_ = std::thread([this] { runCommitLoop(); });
    changed_.notify_all();
    return {};
}

void OpenAIRealtimeSpeechToTextSession::appendAudio(const QByteArray& pcm16Data)
{
    QByteArray event =
        R"({"type":"input_audio_buffer.append","audio":")" + pcm16Data.toBase64() + "\"}";
    const bool speech = containsSpeech(pcm16Data);
    const std::lock_guard lock(mutex_);
    if (state_ != State::idle && state_ != State::connecting && state_ != State::streaming) {
        return;
    }
    if (speech) {
        hasSpeechSinceLastCommit_ = true;
    }
    enqueueLocked(std::move(event));
}

std::expected<QString, CloudTranscriptionFailure> OpenAIRealtimeSpeechToTextSession::finalize()
{
    if (const auto started = start(); !started) {
        const std::lock_guard lock(mutex_);
        if (state_ != State::cancelled && state_ != State::failed) {
            failLocked(started.error(), true);
        }
        return std::unexpected(started.error());
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !isConnecting_; });
    switch (state_) {
    case State::failed:
        return std::unexpected(*failure_);
    case State::cancelled:
        return std::unexpected(cancellationError());
    case State::finished:
        return finishedTranscript_;
    default:
        break;
    }
    state_ = State::finishing;
    commitStopped_ = true;
    if (hasSpeechSinceLastCommit_) {
        ++pendingCommitRequestCount_;
        enqueueLocked(commitMessage);
        hasSpeechSinceLastCommit_ = false;
    }
    changed_.notify_all();

    // The send thread ends once everything queued, the final commit too, has gone out.
    changed_.wait_for(lock, configuration_.sendDrainWait,
                      [&] { return sendLoopEnded_ || state_ == State::cancelled; });
    // The receive thread goes on meanwhile: each transcription that completes is counted off.
    changed_.wait_for(lock, configuration_.pendingTranscriptionsWait, [&] {
        return state_ == State::cancelled ||
               (pendingCommitRequestCount_ == 0 && pendingCommittedItemIDs_.empty());
    });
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
    receiveStopped_ = true;
    const QString transcript = combinedTranscriptLocked().trimmed();
    if (transcript.isEmpty()) {
        return std::unexpected(CloudSpeechToTextError::emptyTranscript());
    }
    state_ = State::finished;
    finishedTranscript_ = transcript;
    return transcript;
}

void OpenAIRealtimeSpeechToTextSession::cancel()
{
    const std::lock_guard lock(mutex_);
    state_ = State::cancelled;
    commitStopped_ = true;
    receiveStopped_ = true;
    if (socket_) {
        if (isConnecting_) {
            socket_->abort();
        } else {
            socket_->close(WebSocketTask::goingAway);
        }
        socket_.reset();
    }
    sendQueue_.clear();
    sendQueueHeadIndex_ = 0;
    pendingCommittedItemIDs_.clear();
    itemsByID_.clear();
    orderedItemIDs_.clear();
    changed_.notify_all();
}

void OpenAIRealtimeSpeechToTextSession::enqueueLocked(QByteArray text)
{
    const auto pending = static_cast<qint64>(sendQueue_.size() - sendQueueHeadIndex_);
    if (pending < configuration_.maxQueuedMessages) {
        sendQueue_.push_back(std::move(text));
    } else {
        failLocked(CloudSpeechToTextError::transcriptionFailed(
                       QStringLiteral("Live message queue overflow.")),
                   true);
        sendQueue_.clear();
        sendQueueHeadIndex_ = 0;
    }
    changed_.notify_all();
}

void OpenAIRealtimeSpeechToTextSession::failLocked(CloudTranscriptionFailure failure,
                                                   bool closeSocket)
{
    state_ = State::failed;
    failure_ = std::move(failure);
    commitStopped_ = true;
    if (closeSocket && socket_) {
        socket_->close(WebSocketTask::goingAway);
        socket_.reset();
    }
    changed_.notify_all();
}

bool OpenAIRealtimeSpeechToTextSession::isSendingStateLocked() const
{
    return state_ == State::idle || state_ == State::connecting || state_ == State::streaming ||
           state_ == State::finishing;
}

void OpenAIRealtimeSpeechToTextSession::runSendLoop()
{
    std::unique_lock lock(mutex_);
    while (isSendingStateLocked() && socket_) {
        if (sendQueueHeadIndex_ < sendQueue_.size()) {
            const std::size_t index = sendQueueHeadIndex_++;
            QByteArray text = std::move(sendQueue_[index]);
            if (index >= 127) {
                sendQueue_.erase(sendQueue_.begin(),
                                 sendQueue_.begin() +
                                     static_cast<std::ptrdiff_t>(sendQueueHeadIndex_));
                sendQueueHeadIndex_ = 0;
            }
            const std::shared_ptr<WebSocketTask> socket = socket_;
            lock.unlock();
            const auto sent = socket->send({WebSocketTask::Message::Kind::text, text});
            lock.lock();
            if (!sent) {
                if (isSendingStateLocked()) {
                    failLocked(sent.error(), true);
                }
                break;
            }
            continue;
        }
        sendQueue_.clear();
        sendQueueHeadIndex_ = 0;
        if (state_ == State::finishing) {
            break;
        }
        changed_.wait(lock, [&] {
            return sendQueueHeadIndex_ < sendQueue_.size() || state_ != State::streaming;
        });
    }
    sendLoopEnded_ = true;
    changed_.notify_all();
}

void OpenAIRealtimeSpeechToTextSession::runCommitLoop()
{
    std::unique_lock lock(mutex_);
    while (!commitStopped_) {
        if (state_ == State::streaming) {
            // Only audio that held speech is worth a transcription request.
            if (hasSpeechSinceLastCommit_) {
                ++pendingCommitRequestCount_;
                enqueueLocked(commitMessage);
                hasSpeechSinceLastCommit_ = false;
            }
        } else if (state_ != State::idle && state_ != State::connecting) {
            break;
        }
        changed_.wait_for(lock, configuration_.commitInterval, [&] { return commitStopped_; });
    }
}

void OpenAIRealtimeSpeechToTextSession::runReceiveLoop()
{
    while (true) {
        std::shared_ptr<WebSocketTask> socket;
        {
            const std::lock_guard lock(mutex_);
            if (receiveStopped_ || state_ == State::finished || state_ == State::cancelled ||
                !socket_) {
                break;
            }
            socket = socket_;
        }
        const auto message = socket->receive(receivePollInterval);
        if (!message) {
            if (message.error().code == URLLoadingError::Code::timedOut) {
                continue;
            }
            break;
        }
        std::optional<LiveTranscriptionUpdate> update;
        {
            const std::lock_guard lock(mutex_);
            update = handleServerEventLocked(message->data);
            changed_.notify_all();
        }
        if (update && onTranscriptUpdate_) {
            onTranscriptUpdate_(*update);
        }
    }
}

std::optional<LiveTranscriptionUpdate>
OpenAIRealtimeSpeechToTextSession::handleServerEventLocked(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject() || document.object().isEmpty()) {
        return std::nullopt;
    }
    const QJsonObject event = document.object();
    const std::optional<QString> type = stringMember(event, "type");
    if (!type) {
        return std::nullopt;
    }
    const std::optional<QString> itemID = stringMember(event, "item_id");
    if (*type == QLatin1String("input_audio_buffer.committed")) {
        if (!itemID) {
            return std::nullopt;
        }
        TranscriptItem& item = itemsByID_[*itemID];
        item.previousItemID = stringMember(event, "previous_item_id");
        pendingCommittedItemIDs_.insert(*itemID);
        insertItemIDLocked(*itemID, item.previousItemID);
        pendingCommitRequestCount_ = std::max(0, pendingCommitRequestCount_ - 1);
        return std::nullopt;
    }
    if (*type == QLatin1String("conversation.item.input_audio_transcription.delta")) {
        const std::optional<QString> delta = stringMember(event, "delta");
        if (!itemID || !delta || delta->isEmpty()) {
            return std::nullopt;
        }
        itemsByID_[*itemID].interimText += *delta;
        return publishableUpdateLocked();
    }
    if (*type == QLatin1String("conversation.item.input_audio_transcription.completed")) {
        const std::optional<QString> transcript = stringMember(event, "transcript");
        if (!itemID || !transcript) {
            return std::nullopt;
        }
        TranscriptItem& item = itemsByID_[*itemID];
        item.interimText.clear();
        item.finalText = *transcript;
        pendingCommittedItemIDs_.erase(*itemID);
        return publishableUpdateLocked();
    }
    if (*type == QLatin1String("error")) {
        std::optional<QString> message;
        const QJsonValue error = event.value(QStringLiteral("error"));
        if (error.isObject()) {
            message = stringMember(error.toObject(), "message");
        }
        if (!message) {
            message = stringMember(event, "message");
        }
        // The connection stays open: the send and commit threads stop at their next turn.
        failLocked(CloudSpeechToTextError::transcriptionFailed(
                       message.value_or(QStringLiteral("Unknown Realtime error."))),
                   false);
    }
    return std::nullopt;
}

void OpenAIRealtimeSpeechToTextSession::insertItemIDLocked(const QString& id,
                                                           const std::optional<QString>& previousID)
{
    if (std::find(orderedItemIDs_.begin(), orderedItemIDs_.end(), id) != orderedItemIDs_.end()) {
        return;
    }
    if (!previousID) {
        orderedItemIDs_.insert(orderedItemIDs_.begin(), id);
        return;
    }
    const auto previous = std::find(orderedItemIDs_.begin(), orderedItemIDs_.end(), *previousID);
    orderedItemIDs_.insert(previous == orderedItemIDs_.end() ? previous : previous + 1, id);
}

QString OpenAIRealtimeSpeechToTextSession::combinedTranscriptLocked() const
{
    QStringList texts;
    for (const QString& id : orderedItemIDs_) {
        const auto found = itemsByID_.find(id);
        if (found == itemsByID_.end()) {
            continue;
        }
        const TranscriptItem& item = found->second;
        const QString text = item.finalText.value_or(item.interimText).trimmed();
        if (!TranscriptionContentGuard::isEffectivelyEmpty(text)) {
            texts.push_back(text);
        }
    }
    return texts.join(QLatin1Char(' '));
}

std::optional<LiveTranscriptionUpdate> OpenAIRealtimeSpeechToTextSession::publishableUpdateLocked()
{
    const QString transcript = combinedTranscriptLocked();
    if (transcript == lastPublishedTranscript_) {
        return std::nullopt;
    }
    lastPublishedTranscript_ = transcript;
    std::vector<LiveTranscriptionSpeakerSegment> runs;
    if (!transcript.isEmpty()) {
        runs.push_back({std::nullopt, transcript});
    }
    return LiveTranscriptionUpdate::finished(transcript, std::move(runs));
}

} // namespace rezuror
