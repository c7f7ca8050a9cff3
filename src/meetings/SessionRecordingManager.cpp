/*
 * Runs one recording session at a time: it starts the captures, cuts their audio into chunks at
 * each timer tick or requested flush, has the chunks transcribed on a thread pool and builds the
 * transcript at the end. A boundary goes from flushCurrentChunk() through transcribeChunk() to
 * finalizeTranscriptionTask(), which deletes the chunk file, stores the segment and calls the
 * waiters that drive the next step. Workers queue their results back to the manager's thread,
 * where the session state is changed. endSession() stops the captures at once, but finishes only
 * after the running flush and all pending transcriptions.
 */
#include "meetings/SessionRecordingManager.h"

#include "meetings/SessionChunkOverlapStore.h"
#include "meetings/SessionSpeakerKeys.h"
#include "meetings/SessionSpeakerLabeling.h"
#include "meetings/SystemAudioFileChunker.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rezuror {

namespace {

void writeConsoleLine(const QString& line)
{
    std::fprintf(stderr, "[rezuror] %s\n", line.toLocal8Bit().constData());
}

// Negative when `to` is the earlier one; the callers clamp the result to 0.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

// lstat() does not follow links, so a symbolic link to a folder counts as no directory.
bool isRealDirectory(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Only what this program wrote into a debug folder: "chunk-<nnn>-mic.caf" and
// "chunk-<nnn>-sys.caf".
bool isDebugChunkName(const QString& name)
{
    // Three digits or more, because the index is only padded to three: chunk 1000 has four.
    static const QRegularExpression pattern(QStringLiteral("^chunk-\\d{3,}-(mic|sys)\\.caf$"));
    return pattern.match(name).hasMatch();
}

} // namespace

// Shared, so that finalizeTranscriptionTask() can take the entry out of the map and still call its
// waiters.
struct SessionRecordingManager::PendingTranscription {
    SessionRecordingChunk chunk;
    std::optional<SessionChunkTranscriptionResult> result; // set once the worker answered
    // The first is the caller of transcribeChunk(); whenAllTranscriptionsFinished() may add more.
    std::vector<ResultCallback> waiters;
};

// The captures, the diarizer and the default transcriber are kept as references and must outlive
// the manager.
SessionRecordingManager::SessionRecordingManager(
    SessionAudioCapturing& audioCapture, SystemAudioCapturing& systemAudioCapture, bool isSystemAudioCaptureEnabled,
    const MeetingSpeakerDiarizing& meetingSpeakerDiarizer, SessionChunkTranscribing& chunkTranscriber,
    DirectoryProvider temporaryDirectory, SessionRecordingConfiguration configuration, Clock now,
    SystemAudioAssetWriterFactory assetWriterFactory, int transcriptionThreadCount, QObject* parent)
    : QObject(parent), audioCapture_(audioCapture), systemAudioCapture_(systemAudioCapture),
      isSystemAudioCaptureEnabled_(isSystemAudioCaptureEnabled), meetingSpeakerDiarizer_(meetingSpeakerDiarizer),
      defaultChunkTranscriber_(chunkTranscriber), temporaryDirectory_(std::move(temporaryDirectory)),
      configuration_(configuration),
      now_(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      assetWriterFactory_(std::move(assetWriterFactory))
{
    transcriptionPool_.setMaxThreadCount(std::max(1, transcriptionThreadCount));
    transcriptionPool_.setObjectName(QStringLiteral("rezuror.session-chunk-transcription"));
    // The default 8 s gives 8000 ms and a coarse timer; the shortest possible interval, 50 ms,
    // gets a precise one.
    const int interval = static_cast<int>(std::lround(configuration_.timerIntervalSeconds() * 1000.0));
    chunkTimer_.setInterval(interval);
    // Coarse timers may fire up to 5 % late, inside the 10 % (at most 0.5 s) the boundary allows.
    chunkTimer_.setTimerType(interval >= 1000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    // The empty callback marks a timer tick, which flushCurrentChunk() may drop when another
    // boundary already waits.
    connect(&chunkTimer_, &QTimer::timeout, this, [this] { flushCurrentChunk({}); });
}

SessionRecordingManager::~SessionRecordingManager()
{
    chunkTimer_.stop();
    // Workers hold no reference to the manager, but they use its transcribers.
    transcriptionPool_.waitForDone();
    // Streamed audio can be held after its session has ended, so its file is removed even with no
    // session.
    if (!sessionID_) {
        discardHeldSystemAudio();
        return;
    }
    // A session still recording when the program goes (a quit mid-meeting) leaves no
    // recording running and no temporary file behind.
    audioCapture_.stop();
    if (captureSink_) {
        // rotateChunk() hands the open file to its caller, so it has to be deleted here.
        if (const auto chunk = captureSink_->rotateChunk())
            removeTemporaryChunkFileIfNeeded(chunk->audioFileURL.toLocalFile());
        captureSink_.reset();
    }
    // The workers are done, but their queued results will no longer be delivered, so
    // finalizeTranscriptionTask() cannot delete these files.
    for (const auto& [taskID, pending] : pendingTranscriptionTasks_)
        removeTemporaryChunkFileIfNeeded(pending->chunk.audioFileURL.toLocalFile());
    pendingTranscriptionTasks_.clear();
    systemAudioCapture_.setOnAudioBuffer({});
    if (isSystemAudioCaptureActive_ || isSystemAudioStreamingEnabled_)
        stopSystemCaptureDiscardingFile();
    if (auto writer = std::exchange(systemAudioAssetWriter_, nullptr))
        (void)writer->finalize();
    discardHeldSystemAudio();
}

void SessionRecordingManager::setOnTranscriptSegmentsAppended(SegmentsCallback callback)
{
    onTranscriptSegmentsAppended_ = std::move(callback);
}

void SessionRecordingManager::setOnSystemAudioBuffer(SendableAudioBufferCallbackBox::Callback callback)
{
    // The box is shared with the capture's callback, which asks it for the consumer at each
    // buffer, so a change takes effect in the middle of a session.
    systemAudioBufferCallbackBox_->setCallback(std::move(callback));
}

void SessionRecordingManager::setDebugAudioRetentionDirectory(std::optional<QString> directory)
{
    // Read when a session starts; the running session keeps the folder it has.
    debugAudioRetentionDirectory_ = std::move(directory);
}

void SessionRecordingManager::setSystemAudioFileOutputDirectory(std::optional<QString> directory)
{
    systemAudioFileOutputDirectory_ = std::move(directory);
}

std::optional<int> SessionRecordingManager::chunkTimerIntervalMilliseconds() const
{
    if (!chunkTimer_.isActive())
        return std::nullopt;
    return chunkTimer_.interval();
}

// MARK: Starting

std::expected<QUuid, SessionRecordingError>
SessionRecordingManager::startSession(std::optional<QString> systemAudioAppIdentifier,
                                      std::optional<QString> microphoneInputDeviceID,
                                      std::shared_ptr<SessionChunkTranscribing> chunkTranscriber,
                                      bool captureMicrophone)
{
    // Starting twice is harmless: the running session's id comes back and the new arguments are
    // ignored.
    if (sessionID_ && isSessionActive_)
        return *sessionID_;
    // A start while the previous session still ends would share its captures.
    if (isEnding_)
        return std::unexpected(SessionRecordingError::of(SessionRecordingError::Kind::audioCaptureUnavailable));
    // What the previous streamed session kept is of no use once another one records.
    discardHeldSystemAudio();

    const QUuid sessionID = QUuid::createUuid();
    const QDateTime startedAt = now_();
    std::optional<QString> applicationIdentifier;
    if (systemAudioAppIdentifier && !systemAudioAppIdentifier->trimmed().isEmpty())
        applicationIdentifier = systemAudioAppIdentifier->trimmed();

    std::shared_ptr<SessionChunkCaptureSink> sink;
    if (captureMicrophone) {
        sink = std::make_shared<SessionChunkCaptureSink>(sessionID, TranscriptAudioSource::microphone,
                                                         configuration_.effectiveOverlapSeconds(),
                                                         temporaryDirectory_, startedAt);
        // The capture gets only a weak reference: once the manager lets go of the sink, late
        // buffers are dropped and do not keep it alive.
        std::weak_ptr<SessionChunkCaptureSink> weakSink = sink;
        const bool started = audioCapture_.start(microphoneInputDeviceID,
                                                 [weakSink](const platform::AudioPCMBufferPtr& buffer) {
                                                     if (auto target = weakSink.lock(); target && buffer)
                                                         target->append(*buffer);
                                                 });
        // Returning here leaves no half-started session, because the session members are set only
        // after the microphone runs.
        if (!started)
            return std::unexpected(SessionRecordingError::of(SessionRecordingError::Kind::audioCaptureUnavailable));
    }

    sessionID_ = sessionID;
    sessionStartedAt_ = startedAt;
    captureSink_ = std::move(sink);
    isSessionActive_ = true;
    isMicrophoneCaptureEnabled_ = captureMicrophone;
    systemAudioCaptureAppIdentifier_ = applicationIdentifier;
    // Has to come before the system capture starts below, whose failure adds a warning that must
    // survive.
    pendingNonfatalWarnings_.clear();
    accumulatedSegments_.clear();
    pendingTranscriptionTasks_.clear();
    activeChunkTranscriber_ = std::move(chunkTranscriber);
    retainedSystemAudioArtifactURL_.reset();

    setupDebugAudioSessionDirectory(sessionID);
    // Needs the application identifier set above. A system capture that fails to start does not
    // fail the session, which goes on with a warning.
    configureSystemAudioCaptureStateForNewSession(sessionID, startedAt);
    chunkTimer_.start();
    return sessionID;
}

void SessionRecordingManager::setupDebugAudioSessionDirectory(const QUuid& sessionID)
{
    // Cleared first, so that with retention off no chunk is copied into the previous session's
    // folder.
    debugAudioSessionDirectory_.reset();
    if (!debugAudioRetentionDirectory_)
        return;
    const QDir root(*debugAudioRetentionDirectory_);
    // The folder keeps only the newest session. Only this program's own entries go: session
    // folders named by a UUID holding its chunk copies; a link is never followed.
    if (isRealDirectory(root.path())) {
        const QStringList entries = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : entries) {
            const QString path = root.filePath(name);
            // 36 characters is the length of a UUID without braces, so other spellings of a UUID
            // are passed over as well.
            if (name.size() != 36 || !platform::parseUuid(name) || !isRealDirectory(path))
                continue;
            // rmdir() removes only an empty folder, so one that also holds anything else stays,
            // together with those entries.
            const QDir session(path);
            for (const QString& file : session.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                         QDir::NoDotAndDotDot)) {
                if (isDebugChunkName(file))
                    (void)platform::removeFileEntry(session.filePath(file));
            }
            (void)::rmdir(QFile::encodeName(path).constData());
        }
    }
    const QString folder = root.filePath(platform::upperUuidString(sessionID));
    (void)platform::ensurePrivateDirectory(folder);
    debugAudioSessionDirectory_ = folder;
    writeConsoleLine(QStringLiteral("Debug audio retention directory: %1").arg(folder));
}

void SessionRecordingManager::configureSystemAudioCaptureStateForNewSession(const QUuid& sessionID,
                                                                           const QDateTime& startedAt)
{
    isSystemAudioCaptureActive_ = false;
    nextSystemAudioChunkIndex_ = 0;
    nextSystemAudioChunkStartDate_.reset();
    // Dropped even when system capture is off, so a new session never sees an earlier writer.
    systemAudioAssetWriter_.reset();
    if (!isSystemAudioCaptureEnabled_)
        return;
    if (isSystemAudioStreamingEnabled_) {
        // Without an output folder or a factory there is no writer; buffers then go only to the
        // live consumer.
        if (systemAudioFileOutputDirectory_ && assetWriterFactory_) {
            (void)platform::ensurePrivateDirectory(*systemAudioFileOutputDirectory_);
            const QString path = QDir(*systemAudioFileOutputDirectory_)
                                     .filePath(QStringLiteral("meeting-%1.m4a").arg(platform::upperUuidString(sessionID)));
            systemAudioAssetWriter_ = assetWriterFactory_(path, 48000, 2, 128000);
        }
        // Once the manager releases the writer, lock() fails and buffers skip it; with no writer
        // at all the same check applies.
        std::weak_ptr<SystemAudioAssetWriting> weakWriter = systemAudioAssetWriter_;
        // Set before the capture starts, so the first buffers are delivered too.
        systemAudioCapture_.setOnAudioBuffer(
            [weakWriter, box = systemAudioBufferCallbackBox_](const platform::AudioPCMBuffer& buffer) {
                if (auto writer = weakWriter.lock())
                    writer->appendPCMBuffer(buffer);
                if (auto consumer = box->callback()) {
                    // The capture's buffer lives only during this call; the consumer may keep it.
                    if (auto copy = copyPCMBuffer(buffer))
                        consumer(copy);
                }
            });
    }
    // The first system chunk is dated from the session start, which gives it offset 0.
    startSystemAudioCapture(startedAt);
}

// The target stays the same for the whole session, so a restart at a boundary records the same
// application, or all of them.
std::expected<void, SystemAudioLookupError> SessionRecordingManager::startSystemCapture()
{
    return systemAudioCaptureAppIdentifier_ ? systemAudioCapture_.startCapture(*systemAudioCaptureAppIdentifier_)
                                          : systemAudioCapture_.startCaptureAllApps();
}

void SessionRecordingManager::startSystemAudioCapture(const QDateTime& chunkStart)
{
    // A failure becomes a warning and marks the capture inactive. It is not tried again in this
    // session, since rotateSystemAudioChunk(), which restarts the capture, returns early while it
    // is inactive.
    if (auto started = startSystemCapture(); !started) {
        appendNonfatalWarning(descriptionOf(started.error()));
        isSystemAudioCaptureActive_ = false;
        nextSystemAudioChunkStartDate_.reset();
        return;
    }
    isSystemAudioCaptureActive_ = true;
    nextSystemAudioChunkStartDate_ = chunkStart;
}

// MARK: Chunk boundaries

void SessionRecordingManager::flushCurrentChunk(ResultCallback done)
{
    // Outside an active session the callback is still answered, at once and with no result.
    if (!isSessionActive_) {
        if (done)
            done(std::nullopt);
        return;
    }
    if (isFlushRunning_) {
        // A timer tick that finds a boundary waiting already adds nothing: that one takes all
        // audio up to when it runs.
        if (!done && !waitingFlushes_.empty())
            return;
        // A request with a callback always waits its turn, so each caller gets an answer of its
        // own.
        waitingFlushes_.push_back(std::move(done));
        return;
    }
    waitingFlushes_.push_back(std::move(done));
    runNextFlush();
}

void SessionRecordingManager::runNextFlush()
{
    if (waitingFlushes_.empty() || isFlushRunning_)
        return;
    // Taken out of the queue before it runs, because callbacks may add new requests.
    ResultCallback done = std::move(waitingFlushes_.front());
    waitingFlushes_.pop_front();
    if (!isSessionActive_) {
        if (done)
            done(std::nullopt);
        // Goes on until each remaining request has been answered; none may be left waiting after
        // the session stops.
        runNextFlush();
        return;
    }
    // Stays set across the asynchronous transcriptions until finishFlush(), so boundaries never
    // overlap.
    isFlushRunning_ = true;
    // Answers before finishFlush() clears the flag, so a flush requested inside `done` is queued
    // and runs next, not nested in this one.
    auto respond = [this, done = std::move(done)](std::optional<SessionChunkTranscriptionResult> result) {
        if (done)
            done(std::move(result));
        finishFlush();
    };
    // Runs once the microphone chunk has been transcribed, or at once when there is none. The
    // system chunk is therefore cut later than the microphone's, by the length of that
    // transcription.
    auto closeSystemChunk = [this, respond](std::optional<SessionChunkTranscriptionResult> microphone) {
        // Streaming sends system audio live; an ending session closes its own last chunk.
        if (isSystemAudioStreamingEnabled_ || !isSessionActive_) {
            respond(std::move(microphone));
            return;
        }
        const auto systemChunk = rotateSystemAudioChunk(true);
        if (!systemChunk) {
            respond(std::move(microphone));
            return;
        }
        // The caller gets the microphone's result if there was a microphone chunk, even one that
        // failed, and otherwise the system's. Both segments are stored either way by
        // finalizeTranscriptionTask().
        transcribeChunk(*systemChunk, [respond, microphone](std::optional<SessionChunkTranscriptionResult> system) {
            respond(microphone ? microphone : system);
        });
    };
    // None without a microphone or when no frame was written since the last rotation; the boundary
    // then covers system audio only.
    const auto microphoneChunk = captureSink_ ? captureSink_->rotateChunk() : std::nullopt;
    if (microphoneChunk)
        transcribeChunk(*microphoneChunk, closeSystemChunk);
    else
        closeSystemChunk(std::nullopt);
}

void SessionRecordingManager::finishFlush()
{
    isFlushRunning_ = false;
    // Set by endSession() when it found this flush running. It goes ahead of waiting flushes and
    // is cleared before the call, so it runs once.
    if (afterRunningFlush_) {
        auto next = std::move(afterRunningFlush_);
        afterRunningFlush_ = {};
        next();
        return;
    }
    runNextFlush();
}

std::optional<SessionRecordingChunk> SessionRecordingManager::rotateSystemAudioChunk(bool restartCapture)
{
    // Also returns none after a failed start or stop, as both clear the active flag.
    if (!isSystemAudioCaptureEnabled_ || !isSystemAudioCaptureActive_ || !sessionID_ ||
        !nextSystemAudioChunkStartDate_)
        return std::nullopt;
    const QDateTime chunkStart = *nextSystemAudioChunkStartDate_;
    // Taken before the stop and used as the start of the next chunk, so the dates of neighbouring
    // chunks meet without a gap or an overlap.
    const QDateTime chunkEnd = now_();
    const auto stopped = systemAudioCapture_.stopCapture();
    if (!stopped) {
        // Whatever was recorded since the last boundary gives no chunk, and the index is not used
        // up.
        appendNonfatalWarning(descriptionOf(stopped.error()));
        isSystemAudioCaptureActive_ = false;
        nextSystemAudioChunkStartDate_.reset();
        return std::nullopt;
    }
    // Restarts before the closed chunk is dealt with, to keep the unrecorded gap short.
    // endSession() clears isSessionActive_ and passes false, so nothing restarts there.
    if (restartCapture && isSessionActive_) {
        startSystemAudioCapture(chunkEnd);
    } else {
        isSystemAudioCaptureActive_ = false;
        nextSystemAudioChunkStartDate_.reset();
    }
    // A stop can succeed without a file; by then the capture is already running again, so only
    // this chunk is missing.
    if (!*stopped)
        return std::nullopt;
    SessionRecordingChunk chunk;
    chunk.sessionID = *sessionID_;
    chunk.index = nextSystemAudioChunkIndex_++;
    chunk.source = TranscriptAudioSource::system;
    chunk.audioFileURL = **stopped;
    chunk.startedAt = chunkStart;
    chunk.durationSeconds = std::max(0.0, secondsBetween(chunkStart, chunkEnd));
    // With an effective overlap of 2 s, an 8 s chunk reports 2 and a 1.5 s chunk reports 1.5.
    chunk.overlapDurationSeconds = std::min(chunk.durationSeconds, configuration_.effectiveOverlapSeconds());
    return chunk;
}

// MARK: Transcription

void SessionRecordingManager::transcribeChunk(const SessionRecordingChunk& chunk, ResultCallback done)
{
    // Ids only count up, so a late result cannot be taken for that of a newer task.
    const quint64 taskID = ++nextTaskID_;
    auto pending = std::make_shared<PendingTranscription>();
    pending->chunk = chunk;
    pending->waiters.push_back(std::move(done));
    // Entered before the worker starts, so whenAllTranscriptionsFinished() counts the task from
    // the beginning.
    pendingTranscriptionTasks_[taskID] = pending;

    SessionChunkTranscribing* transcriber =
        activeChunkTranscriber_ ? activeChunkTranscriber_.get() : &defaultChunkTranscriber_;
    // The worker keeps the session's transcriber alive; the default one outlives the pool.
    std::shared_ptr<SessionChunkTranscribing> keepAlive = activeChunkTranscriber_;
    // The worker itself never uses the manager's state; it carries copies, and the pointer is
    // checked once the result is back on the manager's thread.
    QPointer<SessionRecordingManager> self(this);
    const QString path = chunk.audioFileURL.toLocalFile();
    QThreadPool* pool = &transcriptionPool_;
    pool->start([self, taskID, chunk, transcriber, keepAlive, path] {
        SessionChunkTranscriptionResult result;
        result.chunk = chunk;
        const auto text = transcriber->transcribeChunk(path);
        if (!text) {
            result.errorDescription = description(text.error());
        } else if (const QString trimmed = text->trimmed(); trimmed.isEmpty()) {
            // Text of nothing but white space counts as an error, which later shows up as a
            // warning instead of an empty segment.
            result.errorDescription =
                SessionRecordingError::of(SessionRecordingError::Kind::emptyChunkTranscript).description();
        } else {
            result.transcript = trimmed;
        }
        // Queued, so the session state is changed on the manager's thread and not on the worker.
        // The destructor waits for the pool, so the manager still exists at this point.
        QMetaObject::invokeMethod(
            self.data(),
            [self, taskID, result] {
                if (self)
                    self->finalizeTranscriptionTask(taskID, result);
            },
            Qt::QueuedConnection);
    });
}

void SessionRecordingManager::finalizeTranscriptionTask(quint64 taskID, const SessionChunkTranscriptionResult& result)
{
    const auto found = pendingTranscriptionTasks_.find(taskID);
    if (found == pendingTranscriptionTasks_.end())
        return; // finalised already, or dropped by a reset
    const std::shared_ptr<PendingTranscription> pending = found->second;
    // Removed before the waiters run; otherwise whenAllTranscriptionsFinished() would find this
    // task again and wait for a call that never comes.
    pendingTranscriptionTasks_.erase(found);

    const SessionRecordingChunk& chunk = result.chunk;
    const QString path = chunk.audioFileURL.toLocalFile();
    // Both copies are made from the temporary file, so they have to precede its removal.
    copyChunkToDebugDirectoryIfEnabled(chunk);
    if (chunk.source == TranscriptAudioSource::system)
        retainSystemAudioArtifactIfNeeded(chunk);
    removeTemporaryChunkFileIfNeeded(path);
    if (result.errorDescription)
        appendNonfatalWarning(*result.errorDescription);

    // A chunk without text adds no segment, but its waiters are still called below, so the
    // boundary or the ending goes on.
    if (result.transcript && sessionStartedAt_ && !result.transcript->trimmed().isEmpty()) {
        TranscriptSegment segment;
        segment.id = QUuid::createUuid();
        segment.index = transcriptSegmentIndex(chunk);
        segment.timestamp = chunk.startedAt;
        // A chunk dated before the session start gets offset 0.
        segment.offsetSeconds = std::max(0.0, secondsBetween(*sessionStartedAt_, chunk.startedAt));
        segment.source = chunk.source;
        segment.speakerID = QString::fromLatin1(chunk.source == TranscriptAudioSource::microphone
                                                    ? SessionSpeakerKeys::currentUser
                                                    : SessionSpeakerKeys::unknownSystem);
        segment.text = result.transcript->trimmed();
        // Added in the order transcriptions finish, which need not be the order of the audio;
        // recentTranscriptSegments() sorts its copy.
        accumulatedSegments_.push_back(segment);
        if (onTranscriptSegmentsAppended_)
            onTranscriptSegmentsAppended_({segment});
    }
    // Called last, because a waiter may build the final transcript and has to find this segment in
    // place.
    for (auto& waiter : pending->waiters) {
        if (waiter)
            waiter(result);
    }
}

void SessionRecordingManager::whenAllTranscriptionsFinished(std::function<void()> done)
{
    // With nothing pending `done` runs at once, inside this call.
    if (pendingTranscriptionTasks_.empty()) {
        done();
        return;
    }
    // Wait for the first remaining entry, then look again: every task that a boundary
    // started is finalised and its segment kept; none is cancelled.
    auto& pending = pendingTranscriptionTasks_.begin()->second;
    pending->waiters.push_back([this, done = std::move(done)](std::optional<SessionChunkTranscriptionResult>) {
        whenAllTranscriptionsFinished(done);
    });
}

// With both sources the indexes interleave: chunk 3 gives 6 for the microphone and 7 for the
// system, so the two never collide. With one source chunk 3 stays 3.
int SessionRecordingManager::transcriptSegmentIndex(const SessionRecordingChunk& chunk) const
{
    const int n = std::max(0, chunk.index);
    if (isSystemAudioCaptureEnabled_ && isMicrophoneCaptureEnabled_)
        return chunk.source == TranscriptAudioSource::microphone ? 2 * n : 2 * n + 1;
    return n;
}

// MARK: Files

void SessionRecordingManager::copyChunkToDebugDirectoryIfEnabled(const SessionRecordingChunk& chunk)
{
    const QString path = chunk.audioFileURL.toLocalFile();
    if (!debugAudioSessionDirectory_ || !QFileInfo::exists(path))
        return;
    // Microphone chunk 7 becomes "chunk-007-mic.caf". The names have to match isDebugChunkName(),
    // or the next session would not clear them away.
    const QString destination =
        QDir(*debugAudioSessionDirectory_)
            .filePath(QStringLiteral("chunk-%1-%2.caf")
                          .arg(chunk.index, 3, 10, QLatin1Char('0'))
                          .arg(chunk.source == TranscriptAudioSource::microphone ? QStringLiteral("mic")
                                                                                : QStringLiteral("sys")));
    QFile source(path);
    const auto copied = source.open(QIODevice::ReadOnly)
                            ? platform::writeFileAtomically(destination, source.readAll())
                            : std::expected<void, QString>(std::unexpected(source.errorString()));
    // Debug copies are extra: a failure is only logged and does not reach the user's warnings.
    if (!copied)
        writeConsoleLine(QStringLiteral("Failed to copy debug audio chunk to %1: %2").arg(destination, copied.error()));
}

void SessionRecordingManager::retainSystemAudioArtifactIfNeeded(const SessionRecordingChunk& chunk)
{
    const QString path = chunk.audioFileURL.toLocalFile();
    if (!systemAudioFileOutputDirectory_ || !sessionID_ || !QFileInfo::exists(path))
        return;
    (void)platform::ensurePrivateDirectory(*systemAudioFileOutputDirectory_);
    QString extension = QFileInfo(path).suffix();
    // The copy keeps the suffix of the captured file; "caf" stands in only when there is none.
    if (extension.isEmpty())
        extension = QStringLiteral("caf");
    const QString destination =
        QDir(*systemAudioFileOutputDirectory_)
            .filePath(QStringLiteral("meeting-%1-last-system-audio.%2").arg(platform::upperUuidString(*sessionID_), extension));
    // Each system chunk replaces the previous copy in one step (the old file, or a link in its
    // place, is swapped out, never written through), so at the end it holds the last chunk.
    QFile source(path);
    const auto copied = source.open(QIODevice::ReadOnly)
                            ? platform::writeFileAtomically(destination, source.readAll())
                            : std::expected<void, QString>(std::unexpected(source.errorString()));
    if (!copied) {
        writeConsoleLine(QStringLiteral("Failed to retain system audio artifact at %1: %2").arg(destination, copied.error()));
        return;
    }
    // Set only after a successful copy, so after a failure it still points to the previous chunk's
    // copy.
    retainedSystemAudioArtifactURL_ = QUrl::fromLocalFile(destination);
}

void SessionRecordingManager::removeTemporaryChunkFileIfNeeded(const QString& path)
{
    // The path is empty when the chunk's URL is not a local file.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (auto removed = platform::removeFileEntry(path); !removed)
        writeConsoleLine(QStringLiteral("Failed to remove session chunk file at %1: %2").arg(path, removed.error()));
}

void SessionRecordingManager::appendNonfatalWarning(const QString& message)
{
    const QString trimmed = message.trimmed();
    // Only a direct repeat is dropped: the same error at every boundary is listed once, while A,
    // B, A stays as three entries.
    if (trimmed.isEmpty() || (!pendingNonfatalWarnings_.isEmpty() && pendingNonfatalWarnings_.last() == trimmed))
        return;
    pendingNonfatalWarnings_.append(trimmed);
}

QStringList SessionRecordingManager::consumeNonfatalWarnings()
{
    // Empties the list, so a warning is handed out once and the same text can be listed again
    // later.
    return std::exchange(pendingNonfatalWarnings_, {});
}

// MARK: Ending

void SessionRecordingManager::endSession(std::function<void(std::optional<SessionTranscript>)> done)
{
    // A second call while ending is answered with none; the transcript goes to the first caller.
    if (isEnding_) {
        if (done)
            done(std::nullopt);
        return;
    }
    // Taken before any waiting, so the end time does not include the time spent on transcription.
    endedAt_ = now_();
    chunkTimer_.stop();
    audioCapture_.stop();
    if (!sessionID_ || !sessionStartedAt_) {
        // Even without a session this stops a system capture that is still running and clears what
        // is left.
        resetSessionState();
        if (done)
            done(std::nullopt);
        return;
    }
    // Blocks startSession() until resetSessionState(), since the ending still uses the session's
    // members.
    isEnding_ = true;
    // From here no boundary restarts the system capture.
    isSessionActive_ = false;
    // The meeting's side stops with the microphone: what the user stopped is not recorded on
    // while a flush or the microphone's last chunk is transcribed.
    endSystemAudioFile_.reset();
    // Keeps the last system chunk until the microphone's last one has been transcribed;
    // continueEndSession() takes it from here.
    endSystemAudioChunk_.reset();
    if (isSystemAudioStreamingEnabled_)
        endSystemAudioFile_ = finalizeSystemAudioAssetWriter();
    else
        endSystemAudioChunk_ = rotateSystemAudioChunk(false);
    endSessionDone_ = std::move(done);
    // Boundaries still waiting are answered empty; the final rotation below takes their audio.
    for (auto& waiting : std::exchange(waitingFlushes_, {})) {
        if (waiting)
            waiting(std::nullopt);
    }
    // The running flush finishes first, and finishFlush() then calls continueEndSession(). Its
    // system step sees the inactive session and cuts nothing more.
    if (isFlushRunning_)
        afterRunningFlush_ = [this] { continueEndSession(); };
    else
        continueEndSession();
}

// Works through the ending in order: the last microphone chunk, the last system chunk, then any
// transcription still pending. Only then does `finish` build the transcript. Each step starts from
// the callback of the one before.
void SessionRecordingManager::continueEndSession()
{
    auto finish = [this] {
        whenAllTranscriptionsFinished([this] {
            // A streamed session gives the writer's file; otherwise, or when there was none, the
            // last retained chunk copy is used, if any.
            const std::optional<QUrl> systemAudioFile =
                endSystemAudioFile_ ? endSystemAudioFile_ : retainedSystemAudioArtifactURL_;
            const auto segments = SessionSpeakerLabeling::applySpeakerLabeling(accumulatedSegments_, meetingSpeakerDiarizer_);
            const auto speakers = SessionSpeakerLabeling::buildSessionSpeakers(*sessionID_, segments);
            SessionTranscript transcript(*sessionID_, *sessionStartedAt_, endedAt_, segments, speakers, systemAudioFile);
            // Moved out before the reset and called after it, so the callback finds the manager
            // idle and may start the next session.
            auto done = std::move(endSessionDone_);
            endSessionDone_ = {};
            resetSessionState();
            if (done)
                done(std::move(transcript));
        });
    };
    auto closeSystemAudio = [this, finish] {
        // Taking the chunk out of the member matters: resetSessionState() deletes the file of a
        // chunk still there, and this one is deleted by finalizeTranscriptionTask().
        const auto systemChunk = std::exchange(endSystemAudioChunk_, std::nullopt);
        if (!systemChunk) {
            finish();
            return;
        }
        transcribeChunk(*systemChunk, [finish](std::optional<SessionChunkTranscriptionResult>) { finish(); });
    };
    const auto microphoneChunk = captureSink_ ? captureSink_->rotateChunk() : std::nullopt;
    // Released only after the rotation above has handed over its last audio.
    captureSink_.reset();
    if (microphoneChunk)
        transcribeChunk(*microphoneChunk, [closeSystemAudio](std::optional<SessionChunkTranscriptionResult>) {
            closeSystemAudio();
        });
    else
        closeSystemAudio();
}

void SessionRecordingManager::stopSystemCaptureDiscardingFile()
{
    // A stopped capture's file belongs to the caller: one that nobody transcribes is removed.
    const auto stopped = systemAudioCapture_.stopCapture();
    if (stopped && *stopped)
        removeTemporaryChunkFileIfNeeded((*stopped)->toLocalFile());
    // Cleared even when the stop failed, so no later step treats the capture as running.
    isSystemAudioCaptureActive_ = false;
    nextSystemAudioChunkStartDate_.reset();
}

std::optional<QUrl> SessionRecordingManager::finalizeSystemAudioAssetWriter()
{
    // The capture is stopped whether or not a writer exists: with retention off there is none,
    // and the capture must not go on recording after the session. Its file is kept for a
    // stream that gives no transcript.
    systemAudioCapture_.setOnAudioBuffer({});
    // Has to run while the session members are still set, as they are copied into the held record.
    holdStreamedSystemAudio();
    auto writer = std::exchange(systemAudioAssetWriter_, nullptr);
    if (!writer)
        return std::nullopt;
    retainedSystemAudioArtifactURL_ = writer->finalize();
    return retainedSystemAudioArtifactURL_;
}

void SessionRecordingManager::holdStreamedSystemAudio()
{
    // At most one recording is held; an earlier one loses its file here.
    discardHeldSystemAudio();
    const auto stopped = systemAudioCapture_.stopCapture();
    isSystemAudioCaptureActive_ = false;
    nextSystemAudioChunkStartDate_.reset();
    // Nothing is held then; the session still ends normally, with a warning.
    if (!stopped) {
        appendNonfatalWarning(descriptionOf(stopped.error()));
        return;
    }
    if (!*stopped)
        return;
    // Without a session the audio could not be matched to a transcript, so its file goes at once.
    if (!sessionID_ || !sessionStartedAt_) {
        removeTemporaryChunkFileIfNeeded((*stopped)->toLocalFile());
        return;
    }
    // Everything needed later is copied in, because resetSessionState() soon clears the session
    // id, start and transcriber and sets the microphone flag back to true.
    heldSystemAudio_ = HeldSystemAudio{*sessionID_, *sessionStartedAt_, (*stopped)->toLocalFile(),
                                       activeChunkTranscriber_, isMicrophoneCaptureEnabled_};
}

void SessionRecordingManager::discardHeldSystemAudio()
{
    if (auto held = std::exchange(heldSystemAudio_, std::nullopt))
        removeTemporaryChunkFileIfNeeded(held->path);
}

void SessionRecordingManager::transcribeHeldSystemAudio(const SessionTranscript& transcript,
                                                        std::function<void(std::optional<SessionTranscript>)> done)
{
    // Audio of another session is not kept for later: it is deleted and the caller gets none.
    if (!heldSystemAudio_ || heldSystemAudio_->sessionID != transcript.sessionID) {
        discardHeldSystemAudio();
        if (done)
            done(std::nullopt);
        return;
    }
    // Taken out of the member before the worker starts, so that a new session, which discards held
    // audio, cannot delete the file while it is being read.
    HeldSystemAudio held = *std::exchange(heldSystemAudio_, std::nullopt);
    // The copy of `held` in the worker keeps the session's own transcriber alive while this plain
    // pointer is used.
    SessionChunkTranscribing* transcriber = held.transcriber ? held.transcriber.get() : &defaultChunkTranscriber_;
    QPointer<SessionRecordingManager> self(this);
    // The folder provider and the configuration go in as copies, so the worker reads no member of
    // the manager.
    transcriptionPool_.start([self, held, transcriber, transcript, done = std::move(done),
                              directory = temporaryDirectory_, configuration = configuration_] {
        // The chunks a chunked session would have made, transcribed one after the other so
        // that only one chunk file exists at a time.
        std::vector<TranscriptSegment> added;
        if (auto chunker = SystemAudioFileChunker::open(held.path, configuration.chunkDurationSeconds,
                                                        configuration.effectiveOverlapSeconds())) {
            const auto folder = directory();
            // If there is no temporary folder the loop does not run, and no segments are added.
            for (int n = 0; folder; ++n) {
                const QString path = QDir(*folder).filePath(
                    QStringLiteral("rezuror-session-%1-system-%2.caf").arg(platform::upperUuidString(held.sessionID)).arg(n));
                const auto chunk = (*chunker)->writeNextChunk(path);
                // An error ends the cutting, but segments made so far are kept.
                if (!chunk) {
                    writeConsoleLine(QStringLiteral("Failed to cut the held system audio: %1").arg(chunk.error()));
                    break;
                }
                // No chunk and no error means the audio has been used up.
                if (!*chunk)
                    break;
                const auto text = transcriber->transcribeChunk(path);
                (void)platform::removeFileEntry(path);
                // A chunk that fails or has no text is skipped; the later ones keep their own
                // index, which leaves a gap.
                if (!text || text->trimmed().isEmpty())
                    continue;
                TranscriptSegment segment;
                segment.id = QUuid::createUuid();
                // The same numbering as transcriptSegmentIndex(): chunk 2 becomes 5 next to a
                // microphone and stays 2 without one.
                segment.index = held.microphoneCaptured ? 2 * (*chunk)->index + 1 : (*chunk)->index;
                // The time stamp is the session start plus the chunk's position: 1.5 s into the
                // file adds 1500 ms.
                segment.timestamp = held.startedAt.addMSecs(std::llround((*chunk)->startSeconds * 1000.0));
                segment.offsetSeconds = (*chunk)->startSeconds;
                segment.source = TranscriptAudioSource::system;
                segment.speakerID = QString::fromLatin1(SessionSpeakerKeys::unknownSystem);
                segment.text = text->trimmed();
                added.push_back(segment);
            }
        } else {
            writeConsoleLine(chunker.error());
        }
        (void)platform::removeFileEntry(held.path);
        QMetaObject::invokeMethod(
            self.data(),
            [self, transcript, added, done] {
                if (!self)
                    return;
                // Works on a copy, so the caller's transcript stays as it was.
                std::vector<TranscriptSegment> segments = transcript.segments;
                segments.insert(segments.end(), added.begin(), added.end());
                // Old and new segments are labelled together, so the speaker list below is built
                // from the whole session.
                const auto labelled =
                    SessionSpeakerLabeling::applySpeakerLabeling(segments, self->meetingSpeakerDiarizer_);
                const auto speakers = SessionSpeakerLabeling::buildSessionSpeakers(transcript.sessionID, labelled);
                // Called even when nothing was added or the held file could not be opened; the
                // transcript then has only its earlier segments.
                if (done)
                    done(SessionTranscript(transcript.sessionID, transcript.startedAt, transcript.endedAt, labelled,
                                           speakers, transcript.systemAudioFileURL));
            },
            Qt::QueuedConnection);
    });
}

// Puts the manager back to idle, after an ending or in place of one. Held streamed audio and
// unread warnings are kept on purpose: transcribeHeldSystemAudio() and consumeNonfatalWarnings()
// are there for use after the session.
void SessionRecordingManager::resetSessionState()
{
    // A capture still running (a session reset without its end, or an end that closed no
    // chunk) is stopped and its file removed.
    if (isSystemAudioCaptureActive_)
        stopSystemCaptureDiscardingFile();
    // A worker's result that arrives later finds no entry, and finalizeTranscriptionTask() ignores
    // it.
    pendingTranscriptionTasks_.clear();
    accumulatedSegments_.clear();
    isSystemAudioCaptureActive_ = false;
    nextSystemAudioChunkIndex_ = 0;
    nextSystemAudioChunkStartDate_.reset();
    systemAudioCaptureAppIdentifier_.reset();
    sessionID_.reset();
    sessionStartedAt_.reset();
    captureSink_.reset();
    activeChunkTranscriber_.reset();
    systemAudioAssetWriter_.reset();
    retainedSystemAudioArtifactURL_.reset();
    endSystemAudioFile_.reset();
    // A chunk still here was never passed on for transcription, so nobody else would delete its
    // file.
    if (endSystemAudioChunk_)
        removeTemporaryChunkFileIfNeeded(endSystemAudioChunk_->audioFileURL.toLocalFile());
    endSystemAudioChunk_.reset();
    isMicrophoneCaptureEnabled_ = true;
    isSessionActive_ = false;
    isEnding_ = false;
    systemAudioCapture_.setOnAudioBuffer({});
    if (debugAudioSessionDirectory_)
        writeConsoleLine(QStringLiteral("Debug audio chunks saved at: %1").arg(*debugAudioSessionDirectory_));
    debugAudioSessionDirectory_.reset();
}

// MARK: Reading

std::vector<TranscriptSegment> SessionRecordingManager::recentTranscriptSegments(int limit) const
{
    if (limit < 1)
        return {};
    std::vector<TranscriptSegment> sorted = accumulatedSegments_;
    // Sorts a copy, so the stored order is not touched.
    sortInSegmentOrder(sorted);
    // Keeps the last ones: with 10 segments and a limit of 3 the first 7 are dropped.
    if (sorted.size() > static_cast<std::size_t>(limit))
        sorted.erase(sorted.begin(), sorted.end() - limit);
    return sorted;
}

double SessionRecordingManager::currentInputLevel() const
{
    // 0 without a microphone, and again once the ending has released the sink.
    return captureSink_ ? captureSink_->latestInputLevel() : 0.0;
}

} // namespace rezuror
