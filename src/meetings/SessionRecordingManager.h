#pragma once

#include "meetings/MeetingSpeakerDiarizing.h"
#include "meetings/SessionAudioCapturing.h"
#include "meetings/SessionChunkCaptureSink.h"
#include "meetings/SessionRecordingConfiguration.h"
#include "meetings/SessionRecordingManaging.h"
#include "meetings/SystemAudioAssetWriting.h"
#include "meetings/SystemAudioCapturing.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <map>

namespace rezuror {

// Records one meeting or notes session at a time. The microphone goes into overlapping chunk
// files; the system audio is cut at the same boundaries by stopping and restarting its
// capture, or, in streaming mode, goes whole into an M4A copy and to the live consumer. Every
// closed chunk is transcribed on the manager's worker pool, and each non-empty text becomes
// one segment, delivered at once. At the end the manager waits for every transcription,
// labels the speakers and returns the transcript.
//
// Chunk boundaries (flushes) run one at a time: a tick while a flush is still running waits
// for it (ticks that find one already waiting are dropped, as the next boundary takes their
// audio), and the end of a session waits for the running flush. So the system capture sees
// strictly alternating stops and starts, and nothing restarts it after the final stop. The
// end always stops the system capture and removes its temporary file, in streaming mode too.
class SessionRecordingManager final : public QObject, public SessionRecordingManaging {
    Q_OBJECT
public:
    using DirectoryProvider = SessionChunkCaptureSink::DirectoryProvider;
    using Clock = std::function<QDateTime()>;

    SessionRecordingManager(SessionAudioCapturing& audioCapture, SystemAudioCapturing& systemAudioCapture,
                            bool isSystemAudioCaptureEnabled, const MeetingSpeakerDiarizing& meetingSpeakerDiarizer,
                            SessionChunkTranscribing& chunkTranscriber, DirectoryProvider temporaryDirectory,
                            SessionRecordingConfiguration configuration, Clock now = {},
                            SystemAudioAssetWriterFactory assetWriterFactory = {},
                            int transcriptionThreadCount = 2, QObject* parent = nullptr);
    ~SessionRecordingManager() override;

    void setOnTranscriptSegmentsAppended(SegmentsCallback callback) override;
    bool isSystemAudioStreamingEnabled() const override { return isSystemAudioStreamingEnabled_; }
    void setSystemAudioStreamingEnabled(bool enabled) override { isSystemAudioStreamingEnabled_ = enabled; }
    void setOnSystemAudioBuffer(SendableAudioBufferCallbackBox::Callback callback) override;
    std::optional<QString> debugAudioRetentionDirectory() const override { return debugAudioRetentionDirectory_; }
    void setDebugAudioRetentionDirectory(std::optional<QString> directory) override;
    std::optional<QString> systemAudioFileOutputDirectory() const override { return systemAudioFileOutputDirectory_; }
    void setSystemAudioFileOutputDirectory(std::optional<QString> directory) override;

    std::expected<QUuid, SessionRecordingError>
    startSession(std::optional<QString> systemAudioAppIdentifier, std::optional<QString> microphoneInputDeviceID,
                 std::shared_ptr<SessionChunkTranscribing> chunkTranscriber, bool captureMicrophone) override;
    void flushCurrentChunk(std::function<void(std::optional<SessionChunkTranscriptionResult>)> done) override;
    void endSession(std::function<void(std::optional<SessionTranscript>)> done) override;
    void transcribeHeldSystemAudio(const SessionTranscript& transcript,
                                   std::function<void(std::optional<SessionTranscript>)> done) override;
    void discardHeldSystemAudio() override;
    std::vector<TranscriptSegment> recentTranscriptSegments(int limit) const override;
    double currentInputLevel() const override;
    QStringList consumeNonfatalWarnings() override;

    const SessionRecordingConfiguration& configuration() const { return configuration_; }
    bool isSessionActive() const { return isSessionActive_; }
    bool isSystemAudioCaptureActive() const { return isSystemAudioCaptureActive_; }
    // The running chunk timer's interval, none while no session records.
    std::optional<int> chunkTimerIntervalMilliseconds() const;

    // The segment index of a chunk: microphone and system chunks interleave (2n, 2n + 1) when
    // both sources are captured, otherwise the chunk number itself.
    int transcriptSegmentIndex(const SessionRecordingChunk& chunk) const;

private:
    using ResultCallback = std::function<void(std::optional<SessionChunkTranscriptionResult>)>;
    struct PendingTranscription;

    void configureSystemAudioCaptureStateForNewSession(const QUuid& sessionID, const QDateTime& startedAt);
    void startSystemAudioCapture(const QDateTime& chunkStart);
    std::expected<void, SystemAudioLookupError> startSystemCapture();
    std::optional<SessionRecordingChunk> rotateSystemAudioChunk(bool restartCapture);
    void stopSystemCaptureDiscardingFile();
    void holdStreamedSystemAudio();
    std::optional<QUrl> finalizeSystemAudioAssetWriter();

    void runNextFlush();
    void finishFlush();
    void continueEndSession();

    void transcribeChunk(const SessionRecordingChunk& chunk, ResultCallback done);
    void finalizeTranscriptionTask(quint64 taskID, const SessionChunkTranscriptionResult& result);
    void whenAllTranscriptionsFinished(std::function<void()> done);

    void setupDebugAudioSessionDirectory(const QUuid& sessionID);
    void copyChunkToDebugDirectoryIfEnabled(const SessionRecordingChunk& chunk);
    void retainSystemAudioArtifactIfNeeded(const SessionRecordingChunk& chunk);
    void removeTemporaryChunkFileIfNeeded(const QString& path);
    void appendNonfatalWarning(const QString& message);
    void resetSessionState();

    SegmentsCallback onTranscriptSegmentsAppended_;
    SessionAudioCapturing& audioCapture_;
    SystemAudioCapturing& systemAudioCapture_;
    const bool isSystemAudioCaptureEnabled_;
    const MeetingSpeakerDiarizing& meetingSpeakerDiarizer_;
    SessionChunkTranscribing& defaultChunkTranscriber_;
    const DirectoryProvider temporaryDirectory_;
    const SessionRecordingConfiguration configuration_;
    const Clock now_;
    const SystemAudioAssetWriterFactory assetWriterFactory_;

    std::optional<QUuid> sessionID_;
    std::optional<QDateTime> sessionStartedAt_;
    std::shared_ptr<SessionChunkCaptureSink> captureSink_;
    QTimer chunkTimer_;
    bool isSessionActive_ = false;
    bool isEnding_ = false;
    std::map<quint64, std::shared_ptr<PendingTranscription>> pendingTranscriptionTasks_;
    quint64 nextTaskID_ = 0;
    std::vector<TranscriptSegment> accumulatedSegments_;
    bool isSystemAudioCaptureActive_ = false;
    int nextSystemAudioChunkIndex_ = 0;
    std::optional<QDateTime> nextSystemAudioChunkStartDate_;
    std::optional<QString> systemAudioCaptureAppIdentifier_;
    QStringList pendingNonfatalWarnings_;
    std::shared_ptr<SessionChunkTranscribing> activeChunkTranscriber_;
    bool isMicrophoneCaptureEnabled_ = true;
    std::optional<QString> debugAudioSessionDirectory_;
    std::shared_ptr<SystemAudioAssetWriting> systemAudioAssetWriter_;
    std::optional<QUrl> retainedSystemAudioArtifactURL_;
    std::optional<QString> debugAudioRetentionDirectory_;
    bool isSystemAudioStreamingEnabled_ = false;
    std::shared_ptr<SendableAudioBufferCallbackBox> systemAudioBufferCallbackBox_ =
        std::make_shared<SendableAudioBufferCallbackBox>();
    std::optional<QString> systemAudioFileOutputDirectory_;

    // The serial flush queue: at most one flush runs and at most one waits.
    bool isFlushRunning_ = false;
    std::deque<ResultCallback> waitingFlushes_;
    std::function<void()> afterRunningFlush_;
    std::function<void(std::optional<SessionTranscript>)> endSessionDone_;
    QDateTime endedAt_;
    std::optional<QUrl> endSystemAudioFile_;
    // The system audio's last chunk, closed when the user stopped and transcribed after the
    // microphone's.
    std::optional<SessionRecordingChunk> endSystemAudioChunk_;

    // The whole system audio of the last streamed session, kept past its end.
    struct HeldSystemAudio {
        QUuid sessionID;
        QDateTime startedAt;
        QString path;
        std::shared_ptr<SessionChunkTranscribing> transcriber;
        bool microphoneCaptured = true;
    };
    std::optional<HeldSystemAudio> heldSystemAudio_;

    QThreadPool transcriptionPool_;
};

} // namespace rezuror
