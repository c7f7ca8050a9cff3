/*
 * Carries captured audio to a live transcription session across three threads. The capture thread
 * admits and copies a buffer, a job on the conversion queue resamples it into a chunk, and the
 * stream thread, which also starts the session, sends the chunks in order. A slot reserved at
 * admission is held until the chunk is sent or dropped, so one pending count bounds the whole
 * path. Finalization closes admission, drains those stages in the same order and only then asks
 * the session for its text, while cancellation may come at any moment and outranks other failures.
 */
#include "cloud/LiveCloudTranscriptionPipeline.h"

#include "audio/AudioPCMBufferCopying.h"
#include "cloud/DeepgramLiveSpeechToTextSession.h"
#include "cloud/OpenAIRealtimeSpeechToTextSession.h"
#include "transcription/TranscriptionContentGuard.h"

namespace rezuror {

namespace {

// The websocket address on the host of an https (or loopback http) endpoint.
QUrl webSocketTwin(QUrl endpoint)
{
    endpoint.setScheme(endpoint.scheme().toLower() == QLatin1String("http")
                           ? QStringLiteral("ws")
                           : QStringLiteral("wss"));
    return endpoint;
}

} // namespace

QString LivePipelineError::description() const
{
    switch (kind) {
    case Kind::unsupportedProvider:
        return QStringLiteral("Live transcription unsupported for selected provider.");
    case Kind::bufferCapacityExceeded:
        return QStringLiteral("Live transcription audio pipeline capacity was exceeded.");
    case Kind::audioConversionFailed:
        return QStringLiteral("Live transcription audio conversion failed.");
    case Kind::sessionStartFailed:
        return QStringLiteral("Live transcription session failed to start.");
    case Kind::cancelled:
        return QStringLiteral("Live transcription was cancelled before finalization.");
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new kind lacks a text.
    return {};
}

std::expected<std::shared_ptr<LiveCloudTranscriptionPipeline>, LivePipelineError>
LiveCloudTranscriptionPipeline::make(CloudSTTProvider provider, CloudSTTModel model,
                                     const QString& apiKey,
                                     const std::optional<QString>& sourceLanguageCode,
                                     const QStringList& keyterms, bool diarizationEnabled,
                                     LiveTranscriptionUpdateHandler onPartialUpdate,
                                     const CloudProviderEndpoints& endpoints,
                                     std::shared_ptr<platform::NetworkSession> networkSession)
{
    switch (provider) {
    case CloudSTTProvider::deepgram: {
        auto configuration = DeepgramLiveSpeechToTextSession::Configuration::defaultConfiguration(
            endpoints.deepgramStreaming);
        configuration.model = apiModelID(model);
        configuration.language = sourceLanguageCode;
        configuration.keyterms = keyterms;
        configuration.diarizationEnabled = diarizationEnabled;
        // The maker captures locals by reference. That holds because the constructor calls it at
        // once and does not store it.
        return std::make_shared<LiveCloudTranscriptionPipeline>(
            [&](LiveTranscriptionUpdateHandler onUpdate) {
                return std::make_unique<DeepgramLiveSpeechToTextSession>(
                    apiKey, configuration, networkSession, std::move(onUpdate));
            },
            16000.0, std::move(onPartialUpdate));
    }
    case CloudSTTProvider::openAI: {
        // The language, key terms and speaker separation do not apply to this session.
        auto configuration = OpenAIRealtimeSpeechToTextSession::Configuration::defaultConfiguration(
            webSocketTwin(endpoints.openAI));
        configuration.transcriptionModel = apiModelID(model);
        return std::make_shared<LiveCloudTranscriptionPipeline>(
            [&](LiveTranscriptionUpdateHandler onUpdate) {
                return std::make_unique<OpenAIRealtimeSpeechToTextSession>(
                    apiKey, configuration, networkSession, std::move(onUpdate));
            },
            24000.0, std::move(onPartialUpdate));
    }
    case CloudSTTProvider::assemblyAI:
    case CloudSTTProvider::groq:
        break;
    }
    return std::unexpected(LivePipelineError{LivePipelineError::Kind::unsupportedProvider});
}

LiveCloudTranscriptionPipeline::LiveCloudTranscriptionPipeline(
    const SessionMaker& makeSession, double sessionSampleRate,
    LiveTranscriptionUpdateHandler onPartialUpdate)
    : resampler_(sessionSampleRate)
{
    // The session's updates are kept as the latest partial one and passed on, outside the
    // lock.
    session_ = makeSession(
        [lock = latestUpdateLock_, latest = latestUpdate_,
         onPartialUpdate = std::move(onPartialUpdate)](const LiveTranscriptionUpdate& update) {
            {
                // The lock and the update are captured as shared pointers, not through `this`, so
                // the callback does not depend on the pipeline's lifetime for them.
                const std::lock_guard guard(*lock);
                *latest = update;
            }
            if (onPartialUpdate) {
                onPartialUpdate(update);
            }
        });
    // A promise gives out its future only once, so it is shared here: callers of waitUntilReady
    // and the finalization task both wait on it.
    started_ = startPromise_.get_future().share();
    streamEnded_ = streamEndedPromise_.get_future().share();
    // Started last, since runStream uses session_ at once and fulfils the promises whose futures
    // were taken above.
    streamThread_ = std::thread([this] { runStream(); });
}

LiveCloudTranscriptionPipeline::~LiveCloudTranscriptionPipeline()
{
    // Cancelling first ends the stream thread's wait for chunks and cancels the session; without
    // it the join below could block for as long as the stream stays open.
    cancel();
    if (streamThread_.joinable()) {
        streamThread_.join();
    }
    // The finalization task works on this object's members. It must end before conversionQueue_ is
    // destroyed, which happens before finalization_ itself goes. The future is copied so that the
    // wait runs with the lock free.
    std::shared_future<std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure>> running;
    {
        const std::lock_guard lock(finalizationLock_);
        running = finalization_;
    }
    if (running.valid()) {
        running.wait();
    }
}

// Takes one slot for a buffer. A closed pipeline refuses silently, while a full one counts a drop
// and records an error: with 512 pending, the next buffer is refused and the later finalization
// fails.
bool LiveCloudTranscriptionPipeline::reserveBuffer()
{
    const std::lock_guard lock(stateLock_);
    if (lifecycle_ != Lifecycle::accepting || startFailed_) {
        return false;
    }
    if (pendingBufferCount_ >= maximumPendingBuffers) {
        ++droppedBufferCount_;
        recordErrorLocked(LivePipelineError::Kind::bufferCapacityExceeded);
        return false;
    }
    ++pendingBufferCount_;
    return true;
}

void LiveCloudTranscriptionPipeline::releaseBuffer()
{
    const std::lock_guard lock(stateLock_);
    // Clamped because cancel and a failed start reset the count to 0 while admitted buffers are
    // still under way; their later release would otherwise make it -1.
    pendingBufferCount_ = std::max(0, pendingBufferCount_ - 1);
}

// Gives the slot back and counts the buffer as lost. The recorded error later makes
// runFinalization fail instead of returning text with a gap.
void LiveCloudTranscriptionPipeline::failBuffer(LivePipelineError::Kind error)
{
    const std::lock_guard lock(stateLock_);
    pendingBufferCount_ = std::max(0, pendingBufferCount_ - 1);
    ++droppedBufferCount_;
    recordErrorLocked(error);
}

void LiveCloudTranscriptionPipeline::recordErrorLocked(LivePipelineError::Kind error)
{
    // The first error stays: a capacity error followed by a conversion error is reported as the
    // capacity error. The caller holds stateLock_.
    if (!error_) {
        error_ = error;
    }
}

bool LiveCloudTranscriptionPipeline::isClosedForAudioLocked() const
{
    // Finalizing is deliberately not closed here: buffers admitted before finalize must still be
    // converted and sent.
    return lifecycle_ == Lifecycle::cancelled || startFailed_;
}

LiveCloudTranscribing::BufferCounts LiveCloudTranscriptionPipeline::bufferCounts() const
{
    const std::lock_guard lock(stateLock_);
    return {pendingBufferCount_, droppedBufferCount_};
}

void LiveCloudTranscriptionPipeline::ingestAudioBuffer(const platform::AudioPCMBuffer& buffer)
{
    // Held until the job is queued, so that jobs enter the queue in admission order and
    // runFinalization can wait out an admission by taking this lock.
    const std::lock_guard admission(admissionLock_);
    if (!reserveBuffer()) {
        return;
    }
    // A capture may hand over an empty buffer now and then; it carries no audio to lose.
    if (buffer.frameLength() == 0) {
        releaseBuffer();
        return;
    }
    // The capture reuses its buffers: only a copy may outlive this call.
    platform::AudioPCMBufferPtr copy = AudioPCMBufferCopying::copy(buffer);
    if (!copy) {
        failBuffer(LivePipelineError::Kind::audioConversionFailed);
        return;
    }
    conversionQueue_.async([this, copy = std::move(copy)] { convert(copy); });
}

// Runs only on the serial queue, one job at a time, so the resampler's state between buffers needs
// no lock. The state is checked before and after the conversion, as a cancel can come during it.
void LiveCloudTranscriptionPipeline::convert(const platform::AudioPCMBufferPtr& copy)
{
    {
        const std::lock_guard lock(stateLock_);
        if (isClosedForAudioLocked()) {
            // Decremented in place because releaseBuffer would lock stateLock_ again, and a
            // std::mutex held by the same thread must not be locked twice.
            pendingBufferCount_ = std::max(0, pendingBufferCount_ - 1);
            return;
        }
    }
    const std::optional<QByteArray> bytes = resampler_.convertToPCM16Mono(*copy);
    if (!bytes) {
        failBuffer(LivePipelineError::Kind::audioConversionFailed);
        return;
    }
    // The resampler's filter delay can leave a first short buffer without output yet; its
    // audio comes out with the next ones.
    if (bytes->isEmpty()) {
        releaseBuffer();
        return;
    }
    {
        const std::lock_guard lock(stateLock_);
        if (isClosedForAudioLocked()) {
            pendingBufferCount_ = std::max(0, pendingBufferCount_ - 1);
            return;
        }
    }
    {
        const std::lock_guard lock(streamLock_);
        // releaseBuffer takes stateLock_ while streamLock_ is held, so streamLock_ must never be
        // taken by code that already holds stateLock_.
        if (streamFinished_) {
            releaseBuffer();
            return;
        }
        // The slot is not released here; runStream does that after sending, which keeps stream_
        // within the admission bound.
        stream_.push_back(*bytes);
    }
    streamChanged_.notify_all();
}

void LiveCloudTranscriptionPipeline::runStream()
{
    // Blocks this thread only. Audio captured meanwhile is still converted and collects in stream_
    // until the session has started.
    const auto started = session_->start();
    if (!started) {
        {
            const std::lock_guard lock(stateLock_);
            // A start that fails after a cancel is left as a cancellation and not recorded as a
            // start failure.
            if (lifecycle_ != Lifecycle::cancelled) {
                startFailed_ = true;
                pendingBufferCount_ = 0;
                recordErrorLocked(LivePipelineError::Kind::sessionStartFailed);
            }
        }
        finishAudioStream();
        // Fulfilled after the state is updated, so that a woken waiter already sees the failure or
        // the cancellation.
        startPromise_.set_value(
            std::unexpected(LivePipelineError{LivePipelineError::Kind::sessionStartFailed}));
        streamEndedPromise_.set_value();
        return;
    }
    startPromise_.set_value({});
    while (true) {
        QByteArray chunk;
        {
            std::unique_lock lock(streamLock_);
            streamChanged_.wait(lock, [&] { return !stream_.empty() || streamFinished_; });
            // Empty after the wait means finished with nothing left. If three chunks are queued
            // when the stream is finished, the loop still sends all three before it ends.
            if (stream_.empty()) {
                break;
            }
            chunk = std::move(stream_.front());
            stream_.pop_front();
        }
        {
            const std::lock_guard lock(stateLock_);
            if (isClosedForAudioLocked()) {
                break;
            }
        }
        // Called with no lock held, so a slow session does not hold up admission or conversion.
        session_->appendAudio(chunk);
        releaseBuffer();
    }
    streamEndedPromise_.set_value();
}

void LiveCloudTranscriptionPipeline::finishAudioStream()
{
    {
        const std::lock_guard lock(streamLock_);
        // Set under the lock so that the stream thread cannot miss the change between testing its
        // condition and going to sleep. Repeated calls change nothing.
        streamFinished_ = true;
    }
    streamChanged_.notify_all();
}

std::expected<void, LivePipelineError> LiveCloudTranscriptionPipeline::waitUntilReady()
{
    // The shared result can be read many times. A successful start still answers success after a
    // later cancel, so runFinalization checks for cancellation itself.
    const auto started = started_.get();
    if (started) {
        return {};
    }
    finishAudioStream();
    const std::lock_guard lock(stateLock_);
    if (lifecycle_ == Lifecycle::cancelled) {
        return std::unexpected(LivePipelineError{LivePipelineError::Kind::cancelled});
    }
    return started;
}

std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure>
LiveCloudTranscriptionPipeline::finalize()
{
    std::shared_future<std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure>> running;
    {
        const std::lock_guard lock(finalizationLock_);
        // Tested before the lifecycle: a second call finds it already past accepting and would
        // otherwise get a cancellation instead of the shared result.
        if (!finalization_.valid()) {
            const std::lock_guard state(stateLock_);
            if (lifecycle_ != Lifecycle::accepting) {
                return std::unexpected(LivePipelineError{LivePipelineError::Kind::cancelled});
            }
            // From here every admission is refused.
            lifecycle_ = Lifecycle::finalizing;
            finalization_ =
                std::async(std::launch::async, [this] { return runFinalization(); }).share();
        }
        running = finalization_;
    }
    // Waits with finalizationLock_ released, so other callers and the destructor can reach the
    // same future.
    return running.get();
}

std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure>
LiveCloudTranscriptionPipeline::runFinalization()
{
    const auto isCancelled = [this] {
        const std::lock_guard lock(stateLock_);
        return lifecycle_ == Lifecycle::cancelled;
    };
    // A cancellation that came meanwhile wins over the failure that ended the stream.
    const auto failure = [&](LiveTranscriptionFailure error) {
        if (isCancelled()) {
            error = LivePipelineError{LivePipelineError::Kind::cancelled};
        }
        return std::unexpected(std::move(error));
    };
    if (isCancelled()) {
        return failure(LivePipelineError{LivePipelineError::Kind::cancelled});
    }
    if (const auto ready = waitUntilReady(); !ready) {
        cancelSessionOnce();
        return failure(ready.error());
    }

    // An admission in progress has submitted its job once the lock was free; a job queued
    // behind every earlier one runs when they all have.
    {
        const std::lock_guard admission(admissionLock_);
    }
    // The queue must drain before the stream is finished, because convert discards chunks that
    // arrive after that. The job refers to this local promise, so the wait must stay in this
    // scope.
    std::promise<void> drained;
    conversionQueue_.async([&drained] { drained.set_value(); });
    drained.get_future().wait();
    // The stream thread sends what is in the stream, then ends.
    finishAudioStream();
    streamEnded_.wait();

    if (isCancelled()) {
        return failure(LivePipelineError{LivePipelineError::Kind::cancelled});
    }
    // Read once the stream has ended, when every admitted buffer has been dealt with. A single
    // lost buffer fails the whole finalization.
    std::optional<LivePipelineError::Kind> recorded;
    {
        const std::lock_guard lock(stateLock_);
        recorded = error_;
    }
    if (recorded) {
        cancelSessionOnce();
        return failure(LivePipelineError{*recorded});
    }
    const auto text = session_->finalize();
    if (!text) {
        // When cancelled, cancel() itself sees to the session.
        if (!isCancelled()) {
            cancelSessionOnce();
        }
        return failure(text.error());
    }
    if (isCancelled()) {
        return failure(LivePipelineError{LivePipelineError::Kind::cancelled});
    }
    if (TranscriptionContentGuard::isEffectivelyEmpty(*text)) {
        // Empty speech is a success with a blank update, not a failure.
        return LiveTranscriptionUpdate();
    }
    LiveTranscriptionUpdate latest;
    {
        const std::lock_guard lock(*latestUpdateLock_);
        latest = *latestUpdate_;
    }
    // With the same text, the latest update is returned with everything else it holds. If it still
    // says "hello wor" and the final text is "hello world", a new update is built from the final
    // text alone.
    if (latest.transcript() == *text) {
        return latest;
    }
    return LiveTranscriptionUpdate::finished(*text, {{std::nullopt, *text}});
}

void LiveCloudTranscriptionPipeline::cancel()
{
    {
        const std::lock_guard lock(stateLock_);
        // Set before the session is cancelled, so that a start or finalization failing because of
        // it is reported as cancelled.
        lifecycle_ = Lifecycle::cancelled;
        pendingBufferCount_ = 0;
    }
    finishAudioStream();
    cancelSessionOnce();
}

void LiveCloudTranscriptionPipeline::cancelSessionOnce()
{
    {
        const std::lock_guard lock(sessionCancellationLock_);
        if (didCancelSession_) {
            return;
        }
        // Claimed under the lock, with the session called outside it. A second caller returns at
        // once, possibly before the first call to the session has finished.
        didCancelSession_ = true;
    }
    session_->cancel();
}

} // namespace rezuror
