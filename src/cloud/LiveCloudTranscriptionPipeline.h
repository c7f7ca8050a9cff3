#pragma once

#include "audio/PCM16AudioResampler.h"
#include "audio/SerialQueue.h"
#include "cloud/CloudProviderEndpoints.h"
#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "cloud/LiveSpeechToTextSession.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace rezuror {

namespace platform {
class NetworkSession;
} // namespace platform

// Why a live stream gave no final update.
struct LivePipelineError {
    enum class Kind {
        unsupportedProvider,
        bufferCapacityExceeded,
        audioConversionFailed,
        sessionStartFailed,
        cancelled,
    };
    Kind kind = Kind::cancelled;

    QString description() const;
    friend bool operator==(const LivePipelineError&, const LivePipelineError&) = default;
};

// A pipeline's own error, or the error of its session's finalization.
using LiveTranscriptionFailure = std::variant<LivePipelineError, CloudTranscriptionFailure>;

// The dictation controller's view of one live stream.
class LiveCloudTranscribing {
public:
    struct BufferCounts {
        int pending = 0; // admitted and not yet handed to the session
        int dropped = 0; // refused for capacity or lost in conversion
    };

    virtual ~LiveCloudTranscribing() = default;
    // From the capture thread; never waits for conversion or the network.
    virtual void ingestAudioBuffer(const platform::AudioPCMBuffer& buffer) = 0;
    // Blocks until the session has started (within its connection deadline).
    virtual std::expected<void, LivePipelineError> waitUntilReady() = 0;
    // Blocks until the one shared finalization has its result; not for the GUI thread.
    virtual std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure> finalize() = 0;
    virtual void cancel() = 0;
    virtual BufferCounts bufferCounts() const = 0;
};

// Streams one live recording to a cloud provider while it is captured: every capture buffer
// is copied, converted in capture order on a serial queue to 16-bit mono PCM at the
// session's rate, and handed to the live session by a thread of its own; the latest partial
// update is kept, and one finalization produces the final update.
class LiveCloudTranscriptionPipeline final : public LiveCloudTranscribing {
public:
    using SessionMaker =
        std::function<std::unique_ptr<LiveSpeechToTextSession>(LiveTranscriptionUpdateHandler)>;

    static constexpr int maximumPendingBuffers = 512;

    // The provider's live session (Deepgram at 16 kHz, OpenAI at 24 kHz) on `endpoints`;
    // `unsupportedProvider` for providers that cannot stream.
    static std::expected<std::shared_ptr<LiveCloudTranscriptionPipeline>, LivePipelineError>
    make(CloudSTTProvider provider, CloudSTTModel model, const QString& apiKey,
         const std::optional<QString>& sourceLanguageCode, const QStringList& keyterms,
         bool diarizationEnabled, LiveTranscriptionUpdateHandler onPartialUpdate,
         const CloudProviderEndpoints& endpoints,
         std::shared_ptr<platform::NetworkSession> networkSession);

    // Starts the session made by `makeSession` at once.
    LiveCloudTranscriptionPipeline(const SessionMaker& makeSession, double sessionSampleRate,
                                   LiveTranscriptionUpdateHandler onPartialUpdate);
    ~LiveCloudTranscriptionPipeline() override;
    LiveCloudTranscriptionPipeline(const LiveCloudTranscriptionPipeline&) = delete;
    LiveCloudTranscriptionPipeline& operator=(const LiveCloudTranscriptionPipeline&) = delete;

    void ingestAudioBuffer(const platform::AudioPCMBuffer& buffer) override;
    std::expected<void, LivePipelineError> waitUntilReady() override;
    std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure> finalize() override;
    void cancel() override;
    BufferCounts bufferCounts() const override;

    double sessionSampleRate() const { return resampler_.targetSampleRate(); }

private:
    enum class Lifecycle { accepting, finalizing, cancelled };

    bool reserveBuffer();
    void releaseBuffer();
    void failBuffer(LivePipelineError::Kind error);
    void recordErrorLocked(LivePipelineError::Kind error);
    bool isClosedForAudioLocked() const;

    void convert(const platform::AudioPCMBufferPtr& copy);
    void runStream();
    void finishAudioStream();
    std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure> runFinalization();
    void cancelSessionOnce();

    std::unique_ptr<LiveSpeechToTextSession> session_;
    std::shared_ptr<std::mutex> latestUpdateLock_ = std::make_shared<std::mutex>();
    std::shared_ptr<LiveTranscriptionUpdate> latestUpdate_ =
        std::make_shared<LiveTranscriptionUpdate>();
    PCM16AudioResampler resampler_;

    std::mutex admissionLock_;
    mutable std::mutex stateLock_;
    Lifecycle lifecycle_ = Lifecycle::accepting;
    int pendingBufferCount_ = 0;
    int droppedBufferCount_ = 0;
    std::optional<LivePipelineError::Kind> error_;
    bool startFailed_ = false;

    // The converted chunks on their way to the session, unbounded: the admission bound
    // keeps it small.
    std::mutex streamLock_;
    std::condition_variable streamChanged_;
    std::deque<QByteArray> stream_;
    bool streamFinished_ = false;

    std::promise<std::expected<void, LivePipelineError>> startPromise_;
    std::shared_future<std::expected<void, LivePipelineError>> started_;
    std::promise<void> streamEndedPromise_;
    std::shared_future<void> streamEnded_;

    std::mutex finalizationLock_;
    std::shared_future<std::expected<LiveTranscriptionUpdate, LiveTranscriptionFailure>>
        finalization_;

    std::mutex sessionCancellationLock_;
    bool didCancelSession_ = false;

    std::thread streamThread_;
    // Last, so that it ends (running what is still queued) before the state it uses goes.
    SerialQueue conversionQueue_{QStringLiteral("rezuror.live-stt.pcm16")};
};

} // namespace rezuror
