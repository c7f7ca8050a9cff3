/*
 * Supplies the Deepgram side of a live WebSocket session: the address with its query, the
 * keep-alive and closing messages, and the reading of replies. The base class owns the queue and
 * the send and receive threads. Audio enters through appendAudio, replies pass through
 * ingestLocked into the accumulator, and the final transcript is read from there. Methods ending
 * in Locked expect mutex_ to be held.
 */
#include "cloud/DeepgramLiveSpeechToTextSession.h"

#include "cloud/CloudProviderEndpoints.h"
#include "cloud/CloudRequestSupport.h"
#include "cloud/DeepgramKeytermQueryItemsBuilder.h"

namespace rezuror {

namespace {

using namespace std::chrono_literals;

const QByteArray keepAliveMessage = QByteArrayLiteral(R"({"type":"KeepAlive"})");
const QByteArray finalizeMessage = QByteArrayLiteral(R"({"type":"Finalize"})");
const QByteArray closeStreamMessage = QByteArrayLiteral(R"({"type":"CloseStream"})");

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

// The base class is initialised before configuration_, so the limits are read from the parameter
// while it is still whole; it is moved from only afterwards.
DeepgramLiveSpeechToTextSession::DeepgramLiveSpeechToTextSession(
    QString apiKey, Configuration configuration, std::shared_ptr<platform::NetworkSession> session,
    LiveTranscriptionUpdateHandler onTranscriptUpdate)
    : WebSocketLiveSpeechToTextSession(
          std::move(session), std::move(onTranscriptUpdate),
          {.authorization = "Token " + apiKey.toUtf8(),
           .connectTimeout = configuration.connectTimeout,
           .tickInterval = configuration.keepAliveInterval,
           .maxQueuedBinaryBytes = configuration.maxQueuedAudioBytes,
           .maxQueuedMessages = std::nullopt,
           .overflowMessage = QStringLiteral("Live audio queue overflow.")}),
      configuration_(std::move(configuration))
{
}

DeepgramLiveSpeechToTextSession::~DeepgramLiveSpeechToTextSession()
{
    // The threads must end here and not in the base destructor: by then configuration_,
    // accumulator_ and this class's overrides, which the threads rely on, are already gone.
    stopThreads();
}

std::optional<QUrl> DeepgramLiveSpeechToTextSession::makeWebSocketURL() const
{
    // Encoding and sample rate are fixed, so the bytes given to appendAudio must be 16-bit PCM at
    // 16 kHz.
    CloudRequestSupport::QueryItems items{
        {QStringLiteral("model"), configuration_.model},
        {QStringLiteral("encoding"), QStringLiteral("linear16")},
        {QStringLiteral("sample_rate"), QStringLiteral("16000")},
        {QStringLiteral("interim_results"), QStringLiteral("true")},
        {QStringLiteral("diarize"), liveQueryFlag(configuration_.diarizationEnabled)},
        {QStringLiteral("smart_format"), liveQueryFlag(configuration_.smartFormatEnabled)},
        {QStringLiteral("punctuate"), liveQueryFlag(configuration_.punctuateEnabled)},
    };
    // A blank language is left out of the query instead of being sent as an empty value.
    if (CloudRequestSupport::isGivenLanguage(configuration_.language)) {
        items.emplace_back(QStringLiteral("language"), *configuration_.language);
    }
    const auto keyterms =
        DeepgramKeytermQueryItemsBuilder::queryItems(configuration_.model, configuration_.keyterms);
    items.insert(items.end(), keyterms.begin(), keyterms.end());
    const QUrl url = CloudRequestSupport::withQuery(configuration_.endpoint, items);
    // An endpoint without a host, such as a default-constructed one, gives no address.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

void DeepgramLiveSpeechToTextSession::appendAudio(const QByteArray& pcm16Data)
{
    // Unlike the Locked methods, this one is called from outside and takes the mutex itself, so
    // that the check and the queueing are one step.
    const std::lock_guard lock(mutex_);
    // Audio that arrives while the session does not accept it is dropped without an error.
    if (acceptsAudioLocked()) {
        enqueueLocked({true, pcm16Data});
    }
}

void DeepgramLiveSpeechToTextSession::tickLocked()
{
    // A text message: control messages are not charged to the audio bound.
    enqueueLocked({false, keepAliveMessage});
}

std::optional<LiveTranscriptionUpdate>
DeepgramLiveSpeechToTextSession::ingestLocked(const QByteArray& reply)
{
    // The reply is merged first, so the update reflects everything received so far, not just this
    // message.
    accumulator_.ingest(reply);
    return accumulator_.liveUpdate();
}

QByteArrayList DeepgramLiveSpeechToTextSession::closingMessages() const
{
    // The order matters: the request to finalize has to go out before the one that ends the
    // stream.
    return {finalizeMessage, closeStreamMessage};
}

void DeepgramLiveSpeechToTextSession::awaitLastResultsLocked(std::unique_lock<std::mutex>& lock)
{
    // The send thread drains the queue, sends Finalize and CloseStream and ends; the receive
    // thread ends when the provider closes the connection after its last results.
    const auto bothLoopsEnded = [&] {
        return sendLoopEndedLocked() && receiveLoopEndedLocked();
    };
    // With the defaults this waits up to 10 seconds. If the loops are still running, the socket is
    // closed and they get another 2 seconds; the second result is ignored, because the session
    // ends either way.
    if (!waitLocked(lock, configuration_.finalResultsWait, bothLoopsEnded)) {
        closeSocketLocked();
        waitLocked(lock, closeWait, bothLoopsEnded);
    }
}

QString DeepgramLiveSpeechToTextSession::finalTranscriptLocked() const
{
    // After a timeout this holds just what was finalized until then; interim text is not part of
    // it.
    return accumulator_.finalizedTranscript();
}

} // namespace rezuror
