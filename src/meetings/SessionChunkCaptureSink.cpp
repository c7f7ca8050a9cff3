/*
 * Cuts a run of audio buffers into numbered chunk files, where a later chunk begins with the audio
 * the overlap store held at the cut. append measures the level, opens a chunk file when none is
 * open, writes the buffer and feeds the store. rotateChunk closes the file, describes it and sets
 * the store's contents aside; the next append writes them at the head of the new file. One lock
 * guards this state, so a rotation cannot fall in the middle of an append.
 */
#include "meetings/SessionChunkCaptureSink.h"

#include "audio/PCMLevelNormalization.h"
#include "audio/RecordingBufferWriter.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace rezuror {

// One open chunk file; used only under the sink's lock.
class SessionChunkWriter {
public:
    SessionChunkWriter(std::unique_ptr<RecordingBufferWriter> file, QUuid sessionID, int chunkIndex,
                       TranscriptAudioSource source, QDateTime startedAt, QString path,
                       double sampleRate, std::int64_t initialOverlapFrameCount)
        : file_(std::move(file)), sessionID_(sessionID), chunkIndex_(chunkIndex), source_(source),
          startedAt_(std::move(startedAt)), path_(std::move(path)), sampleRate_(sampleRate),
          initialOverlapFrameCount_(initialOverlapFrameCount)
    {
    }

    // A buffer of another format, or a failed write, is dropped and not counted.
    bool append(const platform::AudioPCMBuffer& buffer)
    {
        if (buffer.frameLength() == 0) {
            return false;
        }
        // Clearing keeps the vector's memory, so buffers of similar size need no new allocation.
        frames_.clear();
        if (!RecordingBufferWriter::appendInterleavedFrames(buffer, file_->format(), frames_)) {
            return false;
        }
        const std::int64_t before = file_->capturedFrameCount();
        file_->write(frames_.data(), buffer.frameLength());
        // The file's own count decides what was written, so durations follow the frames it took
        // rather than the frames offered.
        writtenFrameCount_ += file_->capturedFrameCount() - before;
        return file_->capturedFrameCount() > before;
    }

    std::int64_t writtenFrameCount() const { return writtenFrameCount_; }

    // Closes the file and describes the chunk.
    SessionRecordingChunk finalize()
    {
        // No append may follow, since the file is gone; rotateChunk drops the writer straight
        // after this call.
        file_.reset();
        SessionRecordingChunk chunk;
        chunk.sessionID = sessionID_;
        chunk.index = chunkIndex_;
        chunk.source = source_;
        chunk.audioFileURL = QUrl::fromLocalFile(path_);
        chunk.startedAt = startedAt_;
        if (sampleRate_ > 0) {
            // At 48000 frames a second, 1536000 written frames with 96000 of overlap give a
            // duration of 32 s and an overlap of 2 s. The smaller count is taken so that the
            // overlap cannot exceed the duration.
            chunk.durationSeconds = static_cast<double>(writtenFrameCount_) / sampleRate_;
            chunk.overlapDurationSeconds =
                static_cast<double>(std::min(writtenFrameCount_, initialOverlapFrameCount_)) /
                sampleRate_;
        }
        return chunk;
    }

private:
    std::unique_ptr<RecordingBufferWriter> file_;
    const QUuid sessionID_;
    const int chunkIndex_;
    const TranscriptAudioSource source_;
    const QDateTime startedAt_;
    const QString path_;
    const double sampleRate_;
    const std::int64_t initialOverlapFrameCount_;
    std::int64_t writtenFrameCount_ = 0;
    std::vector<std::byte> frames_; // reused interleaving space
};

SessionChunkCaptureSink::SessionChunkCaptureSink(QUuid sessionID, TranscriptAudioSource source,
                                                 double overlapDurationSeconds,
                                                 DirectoryProvider temporaryDirectory,
                                                 QDateTime firstChunkStart)
    : sessionID_(sessionID), source_(source), overlapDurationSeconds_(overlapDurationSeconds),
      temporaryDirectory_(std::move(temporaryDirectory)),
      nextChunkStartDate_(std::move(firstChunkStart))
{
}

SessionChunkCaptureSink::~SessionChunkCaptureSink() = default;

QString SessionChunkCaptureSink::chunkFileName(const QUuid& sessionID, int index)
{
    return QStringLiteral("rezuror-session-%1-chunk-%2.caf")
        .arg(platform::upperUuidString(sessionID))
        .arg(index);
}

void SessionChunkCaptureSink::append(const platform::AudioPCMBuffer& buffer)
{
    if (buffer.frameLength() == 0) {
        return;
    }
    std::lock_guard guard(lock_);
    const auto peak = PCMLevelNormalization::peakDecibelLevel(buffer);
    // Decibels become a linear level: -20 dB gives 0.1 and 0 dB gives 1. Louder peaks are held at
    // 1, and a buffer without a peak value counts as 0.
    latestInputLevel_ = peak ? std::clamp(std::pow(10.0, *peak / 20.0), 0.0, 1.0) : 0.0;
    ensureCurrentWriter(buffer);
    if (currentWriter_) {
        currentWriter_->append(buffer);
    }
    // The store takes its sample rate from the first buffer and is fed even when no chunk file
    // could be opened.
    if (!overlapStore_) {
        overlapStore_.emplace(overlapDurationSeconds_, buffer.format().sampleRate());
    }
    overlapStore_->append(buffer);
}

// Called by append with the lock held. If the folder or the file is not to be had, the index and
// the pending overlap stay as they are, and the next buffer tries again.
void SessionChunkCaptureSink::ensureCurrentWriter(const platform::AudioPCMBuffer& buffer)
{
    if (currentWriter_) {
        return;
    }
    const auto folder = temporaryDirectory_();
    if (!folder) {
        return;
    }
    const QString path = QDir(*folder).filePath(chunkFileName(sessionID_, nextChunkIndex_));
    // A leftover of ours (or anything planted under our name) goes first; the file is then
    // created exclusively, so nothing is ever written through a link.
    (void)platform::removeFileEntry(path);
    // The first buffer of a chunk sets the file's format for the whole chunk.
    auto file = RecordingBufferWriter::create(path, buffer.format());
    if (!file) {
        return;
    }
    auto writer = std::make_unique<SessionChunkWriter>(
        std::move(*file), sessionID_, nextChunkIndex_, source_, nextChunkStartDate_, path,
        buffer.format().sampleRate(), std::max<std::int64_t>(0, pendingOverlapFrameCount_));
    // The overlap has to go in before the buffer that opened the chunk, because it is the earlier
    // audio.
    for (const auto& overlap : pendingOverlapBuffers_) {
        writer->append(*overlap);
    }
    pendingOverlapBuffers_.clear();
    pendingOverlapFrameCount_ = 0;
    currentWriter_ = std::move(writer);
}

std::optional<SessionRecordingChunk> SessionChunkCaptureSink::rotateChunk()
{
    std::lock_guard guard(lock_);
    // With nothing written there is no chunk to report; an open writer stays open and the index
    // and start time do not move.
    if (!currentWriter_ || currentWriter_->writtenFrameCount() == 0) {
        return std::nullopt;
    }
    SessionRecordingChunk chunk = currentWriter_->finalize();
    currentWriter_.reset();
    // Taken at the cut, before any newer buffer can push the old audio out of the store.
    pendingOverlapBuffers_ =
        overlapStore_ ? overlapStore_->snapshot() : std::vector<platform::AudioPCMBufferPtr>{};
    pendingOverlapFrameCount_ = 0;
    for (const auto& overlap : pendingOverlapBuffers_) {
        pendingOverlapFrameCount_ += overlap->frameLength();
    }
    const double newAudioSeconds =
        std::max(0.0, chunk.durationSeconds - chunk.overlapDurationSeconds);
    // The start time marks a chunk's new audio, not its overlap. A chunk started at 10:00:30 with
    // 32 s, 2 s of them overlap, puts the next start at 10:01:00; counting the overlap too would
    // shift each later chunk further.
    nextChunkStartDate_ =
        chunk.startedAt.addMSecs(static_cast<qint64>(std::llround(newAudioSeconds * 1000.0)));
    nextChunkIndex_ = chunk.index + 1;
    return chunk;
}

double SessionChunkCaptureSink::latestInputLevel() const
{
    std::lock_guard guard(lock_);
    return latestInputLevel_;
}

} // namespace rezuror
