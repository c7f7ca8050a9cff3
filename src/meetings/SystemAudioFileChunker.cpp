/*
 * Reads a recording through libsndfile and writes it out again as a row of 16-bit files. Opening
 * turns the two durations into whole frame counts; each later call works out its window from the
 * chunk index, seeks there, reads the frames into memory and writes them through a
 * RecordingBufferWriter. The index moves on only after a successful write, so a call that failed
 * can be repeated for the same chunk. The object owns the open handle and closes it on
 * destruction.
 */
#include "meetings/SystemAudioFileChunker.h"

#include "audio/RecordingBufferWriter.h"
#include "platform/foundation/PrivateFiles.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rezuror {

std::expected<std::unique_ptr<SystemAudioFileChunker>, QString>
SystemAudioFileChunker::open(const QString& path, double chunkDurationSeconds, double overlapSeconds)
{
    // Zeroed because libsndfile expects the format field to be 0 when opening for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::unexpected(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
    if (info.samplerate <= 0 || info.channels <= 0) {
        // No chunker owns the handle yet, so it has to be closed here.
        sf_close(file);
        return std::unexpected(QStringLiteral("Cannot read %1: no audio format").arg(path));
    }
    // At least one frame, so that each chunk starts later than the one before. 30 s at 48000 Hz
    // gives 1440000 frames.
    const auto chunkFrames =
        std::max<std::int64_t>(1, std::llround(std::max(0.05, chunkDurationSeconds) * info.samplerate));
    // Kept below the chunk length; 2 s at 48000 Hz gives 96000 frames. As chunkFrames is at least
    // 1, the upper bound never falls below the lower one, which std::clamp requires.
    const auto overlapFrames =
        std::clamp<std::int64_t>(std::llround(std::max(0.0, overlapSeconds) * info.samplerate), 0, chunkFrames - 1);
    return std::unique_ptr<SystemAudioFileChunker>(new SystemAudioFileChunker(
        file, info.samplerate, info.channels, info.frames, chunkFrames, overlapFrames));
}

SystemAudioFileChunker::SystemAudioFileChunker(SNDFILE* file, double sampleRate, int channelCount,
                                               std::int64_t frameCount, std::int64_t chunkFrames,
                                               std::int64_t overlapFrames)
    : file_(file), sampleRate_(sampleRate), channelCount_(channelCount), frameCount_(frameCount),
      chunkFrames_(chunkFrames), overlapFrames_(overlapFrames)
{
}

SystemAudioFileChunker::~SystemAudioFileChunker()
{
    sf_close(file_);
}

std::expected<std::optional<SystemAudioFileChunker::Chunk>, QString>
SystemAudioFileChunker::writeNextChunk(const QString& outputPath)
{
    const std::int64_t start = static_cast<std::int64_t>(nextIndex_) * chunkFrames_;
    if (start >= frameCount_)
        return std::nullopt;
    // With 1440000-frame chunks and 96000 of overlap, index 1 starts at 1440000 and reads from
    // 1344000 up to 2880000 or the end. Index 0 has nothing before it and gets no overlap.
    const std::int64_t from = std::max<std::int64_t>(0, start - overlapFrames_);
    const std::int64_t to = std::min(frameCount_, start + chunkFrames_);
    if (sf_seek(file_, from, SEEK_SET) < 0)
        return std::unexpected(QStringLiteral("Cannot seek in the system audio: %1").arg(QString::fromUtf8(sf_strerror(file_))));
    std::vector<std::int16_t> samples(static_cast<std::size_t>((to - from) * channelCount_));
    const sf_count_t read = sf_readf_short(file_, samples.data(), to - from);
    if (read <= 0)
        return std::nullopt;

    const auto format = platform::AudioFormat::make(platform::AudioCommonFormat::pcmInt16, sampleRate_,
                                                    static_cast<std::uint32_t>(channelCount_), true);
    if (!format)
        return std::unexpected(QStringLiteral("Unsupported system audio format"));
    {
        auto writer = RecordingBufferWriter::create(outputPath, *format);
        if (!writer)
            return std::unexpected(writer.error());
        (*writer)->write(reinterpret_cast<const std::byte*>(samples.data()), static_cast<std::size_t>(read));
        // The writer is destroyed before its partial file is removed.
        if ((*writer)->capturedFrameCount() != read) {
            writer->reset();
            (void)platform::removeFileEntry(outputPath);
            return std::unexpected(QStringLiteral("Cannot write %1").arg(outputPath));
        }
    }
    Chunk chunk;
    chunk.index = nextIndex_++;
    chunk.startSeconds = static_cast<double>(start) / sampleRate_;
    // Counts new audio only: 1536000 frames read from 1344000 end at 2880000, which less the start
    // at 1440000 leaves 30 s at 48000 Hz. A read that ends inside the overlap gives 0.
    chunk.durationSeconds = static_cast<double>(std::max<std::int64_t>(0, from + read - start)) / sampleRate_;
    return chunk;
}

} // namespace rezuror
