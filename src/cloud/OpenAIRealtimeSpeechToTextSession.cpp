/*
 * Turns PCM chunks into JSON events for the realtime socket and the server's JSON replies into one
 * running transcript. `appendAudio` queues base64 audio and notes whether it held speech; a tick,
 * or the end of the stream, then queues a commit if it did. Replies pass through `ingestLocked`,
 * which files text under item ids and keeps their order in a separate list. Methods ending in
 * `Locked` share this state and need `mutex_` held. Outstanding work is tracked as commits not yet
 * acknowledged and items not yet transcribed.
 */
#include "cloud/OpenAIRealtimeSpeechToTextSession.h"

#include "cloud/CloudProviderEndpoints.h"
#include "cloud/CloudRequestSupport.h"
#include "transcription/TranscriptionContentGuard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>

namespace rezuror {

namespace {

const QByteArray commitMessage = QByteArrayLiteral(R"({"type":"input_audio_buffer.commit"})");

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

// The base class is initialised before `configuration_`, so it reads the timeouts while
// `configuration` is still intact. Audio travels as text messages, so the queue is limited by
// message count, with no byte limit.
OpenAIRealtimeSpeechToTextSession::OpenAIRealtimeSpeechToTextSession(
    QString apiKey, Configuration configuration, std::shared_ptr<platform::NetworkSession> session,
    LiveTranscriptionUpdateHandler onTranscriptUpdate)
    : WebSocketLiveSpeechToTextSession(
          std::move(session), std::move(onTranscriptUpdate),
          {.authorization = "Bearer " + apiKey.toUtf8(),
           .connectTimeout = configuration.connectTimeout,
           .tickInterval = configuration.commitInterval,
           .maxQueuedBinaryBytes = std::nullopt,
           .maxQueuedMessages = configuration.maxQueuedMessages,
           .overflowMessage = QStringLiteral("Live message queue overflow.")}),
      configuration_(std::move(configuration))
{
}

OpenAIRealtimeSpeechToTextSession::~OpenAIRealtimeSpeechToTextSession()
{
    // The threads run overrides of this class and use its members, so they must have ended before
    // the members are destroyed; the base destructor would be too late.
    stopThreads();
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
    // The PCM is not resampled on its way out, so the rate here must be the one `appendAudio`
    // receives. Turn detection is sent as an explicit null because the session makes its own
    // commits.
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

bool OpenAIRealtimeSpeechToTextSession::containsSpeech(const QByteArray& pcm16Data)
{
    const qsizetype bytes = pcm16Data.size();
    if (bytes < 2) {
        return false;
    }
    // About 64 samples of the chunk, evenly spread.
    const qsizetype step = std::max<qsizetype>(1, bytes / 128);
    // A 4800-byte chunk has 2400 samples and a step of 37, so at most 65 are read; below 256 bytes
    // the step is 1. An odd last byte is ignored.
    const qsizetype samples = bytes / 2;
    for (qsizetype index = 0; index < samples; index += step) {
        const qint16 sample = qFromLittleEndian<qint16>(pcm16Data.constData() + 2 * index);
        if (sample >= 200 || sample <= -200) {
            return true;
        }
    }
    return false;
}

QByteArrayList OpenAIRealtimeSpeechToTextSession::openingMessages() const
{
    return {makeSessionUpdateEventJSON()};
}

void OpenAIRealtimeSpeechToTextSession::appendAudio(const QByteArray& pcm16Data)
{
    // Base64 holds no quote or backslash, so it can go into the JSON without escaping. Encoding
    // and the speech check run before the lock is taken, to hold it only briefly.
    QByteArray event =
        R"({"type":"input_audio_buffer.append","audio":")" + pcm16Data.toBase64() + "\"}";
    const bool speech = containsSpeech(pcm16Data);
    const std::lock_guard lock(mutex_);
    if (!acceptsAudioLocked()) {
        return;
    }
    // The flag is raised only for an accepted chunk, and under the same lock as its queueing, so a
    // tick cannot put the commit ahead of the audio it is for.
    if (speech) {
        hasSpeechSinceLastCommit_ = true;
    }
    enqueueLocked({false, std::move(event)});
}

void OpenAIRealtimeSpeechToTextSession::tickLocked()
{
    if (hasSpeechSinceLastCommit_) {
        // Counted when queued, not when sent, so the final wait already knows of a commit that has
        // yet to go out.
        ++pendingCommitRequestCount_;
        enqueueLocked({false, commitMessage});
        hasSpeechSinceLastCommit_ = false;
    }
}

void OpenAIRealtimeSpeechToTextSession::finishingLocked()
{
    // Covers the tail since the last tick; without this commit its speech would not be
    // transcribed.
    tickLocked();
}

// The waits run one after the other, by default up to 10 s and then up to 6 s, so the time allowed
// for transcription starts only once sending has ended or run out of time.
void OpenAIRealtimeSpeechToTextSession::awaitLastResultsLocked(std::unique_lock<std::mutex>& lock)
{
    // The send thread ends once everything queued, the final commit too, has gone out.
    waitLocked(lock, configuration_.sendDrainWait, [&] { return sendLoopEndedLocked(); });
    // The receive thread goes on meanwhile: each transcription that completes is counted off.
    waitLocked(lock, configuration_.pendingTranscriptionsWait,
               [&] { return pendingCommitRequestCount_ == 0 && pendingCommittedItemIDs_.empty(); });
}

QString OpenAIRealtimeSpeechToTextSession::finalTranscriptLocked() const
{
    return combinedTranscriptLocked().trimmed();
}

void OpenAIRealtimeSpeechToTextSession::discardTranscriptLocked()
{
    pendingCommittedItemIDs_.clear();
    itemsByID_.clear();
    orderedItemIDs_.clear();
}

std::optional<LiveTranscriptionUpdate>
OpenAIRealtimeSpeechToTextSession::ingestLocked(const QByteArray& reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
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
        // The item joins the pending set in the same locked step that lowers the commit count, so
        // the final wait cannot find both empty in between.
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
        // A delta may create the item before its commit is acknowledged; the text is kept, but
        // stays out of the transcript until the id has its place in the order.
        itemsByID_[*itemID].interimText += *delta;
        return currentUpdateLocked();
    }
    if (*type == QLatin1String("conversation.item.input_audio_transcription.completed")) {
        const std::optional<QString> transcript = stringMember(event, "transcript");
        if (!itemID || !transcript) {
            return std::nullopt;
        }
        TranscriptItem& item = itemsByID_[*itemID];
        item.interimText.clear();
        // Even an empty final text replaces the interim, because `combinedTranscriptLocked` asks
        // whether it is set, not whether it has content.
        item.finalText = *transcript;
        pendingCommittedItemIDs_.erase(*itemID);
        return currentUpdateLocked();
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
    // With A, B in the list, C after A gives A, C, B. An unknown predecessor puts the item at the
    // end.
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

LiveTranscriptionUpdate OpenAIRealtimeSpeechToTextSession::currentUpdateLocked() const
{
    // The whole text, interim parts included, goes out as one finalized segment, so each update
    // replaces the one before instead of adding to it.
    const QString transcript = combinedTranscriptLocked();
    std::vector<LiveTranscriptionSpeakerSegment> runs;
    if (!transcript.isEmpty()) {
        runs.push_back({std::nullopt, transcript});
    }
    return LiveTranscriptionUpdate::finished(transcript, std::move(runs));
}

} // namespace rezuror
