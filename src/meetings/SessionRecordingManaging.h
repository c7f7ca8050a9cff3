#pragma once

#include "meetings/SendableAudioBufferCallbackBox.h"
#include "meetings/SessionChunkTranscriptionResult.h"
#include "meetings/SessionTranscript.h"
#include "meetings/TranscriptSegment.h"
#include "models/SessionChunkTranscribing.h"
#include "models/SessionRecordingError.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rezuror {

// The controller's handle on meeting recording. Used on the GUI thread; the asynchronous
// operations answer there.
class SessionRecordingManaging {
public:
    using SegmentsCallback = std::function<void(const std::vector<TranscriptSegment>&)>;

    virtual ~SessionRecordingManaging() = default;

    virtual void setOnTranscriptSegmentsAppended(SegmentsCallback callback) = 0;
    // Read at session start, at every chunk boundary and at the end; set before a start.
    virtual bool isSystemAudioStreamingEnabled() const = 0;
    virtual void setSystemAudioStreamingEnabled(bool enabled) = 0;
    // Receives every system-audio buffer in streaming mode, on the capture's thread.
    virtual void setOnSystemAudioBuffer(SendableAudioBufferCallbackBox::Callback callback) = 0;
    virtual std::optional<QString> debugAudioRetentionDirectory() const = 0;
    virtual void setDebugAudioRetentionDirectory(std::optional<QString> directory) = 0;
    virtual std::optional<QString> systemAudioFileOutputDirectory() const = 0;
    virtual void setSystemAudioFileOutputDirectory(std::optional<QString> directory) = 0;

    // The new session's id, or the running one's when a session records already.
    virtual std::expected<QUuid, SessionRecordingError>
    startSession(std::optional<QString> systemAudioAppIdentifier, std::optional<QString> microphoneInputDeviceID,
                 std::shared_ptr<SessionChunkTranscribing> chunkTranscriber, bool captureMicrophone) = 0;
    // Closes the current chunks and transcribes them; driven by the manager's own timer.
    virtual void flushCurrentChunk(std::function<void(std::optional<SessionChunkTranscriptionResult>)> done) = 0;
    // Finishes the last chunks, waits for every transcription and labels the speakers; none
    // without a session.
    virtual void endSession(std::function<void(std::optional<SessionTranscript>)> done) = 0;
    // A streamed session keeps its captured system audio past its end, for the controller
    // to fall back on when the stream gave no transcript: transcribing it cuts it into chunks
    // and adds their segments to the session's `transcript` (speakers labelled anew), and
    // answers none when that session held no system audio. Either call removes the audio;
    // so does the next start.
    virtual void transcribeHeldSystemAudio(const SessionTranscript& transcript,
                                           std::function<void(std::optional<SessionTranscript>)> done) = 0;
    virtual void discardHeldSystemAudio() = 0;
    virtual std::vector<TranscriptSegment> recentTranscriptSegments(int limit) const = 0;
    // The latest microphone level, 0…1.
    virtual double currentInputLevel() const = 0;
    virtual QStringList consumeNonfatalWarnings() = 0;
};

} // namespace rezuror
