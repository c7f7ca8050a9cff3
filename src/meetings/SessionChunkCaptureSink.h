#pragma once

#include "meetings/SessionChunkOverlapStore.h"
#include "meetings/SessionRecordingChunk.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace rezuror {

class SessionChunkWriter;

// Writes the microphone buffers of one session into a sequence of chunk files, one open at
// a time, each new one headed by the last stretch of audio of the one before, so the audio
// around every boundary lies in both neighbours. Chunk files are CAF in the format of the
// buffer that opened them, named "rezuror-session-<UUID>-chunk-<n>.caf" in the private
// runtime folder, created exclusively with mode 0600.
//
// append() runs on the capture's audio thread, rotateChunk() and the level read on the GUI
// thread; one lock serialises them. Durations count written samples, not the clock, so the
// new audio of all chunks adds up to what was recorded.
class SessionChunkCaptureSink {
public:
    using DirectoryProvider = std::function<std::expected<QString, QString>()>;

    SessionChunkCaptureSink(QUuid sessionID, TranscriptAudioSource source,
                            double overlapDurationSeconds, DirectoryProvider temporaryDirectory,
                            QDateTime firstChunkStart);
    ~SessionChunkCaptureSink();
    SessionChunkCaptureSink(const SessionChunkCaptureSink&) = delete;
    SessionChunkCaptureSink& operator=(const SessionChunkCaptureSink&) = delete;

    // An empty buffer changes nothing. A chunk file that cannot be created loses the buffer
    // for the files (the next buffer tries again); it still reaches the overlap and level.
    void append(const platform::AudioPCMBuffer& buffer);
    // Closes the open chunk and hands it over (its file now belongs to the caller); none
    // while no frame has been written since the last rotation.
    std::optional<SessionRecordingChunk> rotateChunk();
    // Level of the last non-empty buffer, 0…1.
    double latestInputLevel() const;

    static QString chunkFileName(const QUuid& sessionID, int index);

private:
    void ensureCurrentWriter(const platform::AudioPCMBuffer& buffer);

    mutable std::mutex lock_;
    const QUuid sessionID_;
    const TranscriptAudioSource source_;
    const double overlapDurationSeconds_;
    const DirectoryProvider temporaryDirectory_;
    int nextChunkIndex_ = 0;
    QDateTime nextChunkStartDate_;
    std::unique_ptr<SessionChunkWriter> currentWriter_;
    std::optional<SessionChunkOverlapStore> overlapStore_;
    std::vector<platform::AudioPCMBufferPtr> pendingOverlapBuffers_;
    std::int64_t pendingOverlapFrameCount_ = 0;
    double latestInputLevel_ = 0;
};

} // namespace rezuror
