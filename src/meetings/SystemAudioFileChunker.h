#pragma once

#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

typedef struct sf_private_tag SNDFILE;

namespace rezuror {

// Cuts a recorded system-audio file into the chunks a chunked session would have made while
// it recorded: `chunkDurationSeconds` of new audio each, headed by up to `overlapSeconds`
// of the audio before it. Chunks are written one at a time as 16-bit CAF files, so a long
// recording never lies twice on disk.
class SystemAudioFileChunker final {
public:
    struct Chunk {
        int index = 0;
        double startSeconds = 0; // where the chunk's new audio begins in the recording
        double durationSeconds = 0; // of new audio
    };

    static std::expected<std::unique_ptr<SystemAudioFileChunker>, QString>
    open(const QString& path, double chunkDurationSeconds, double overlapSeconds);
    ~SystemAudioFileChunker();
    SystemAudioFileChunker(const SystemAudioFileChunker&) = delete;
    SystemAudioFileChunker& operator=(const SystemAudioFileChunker&) = delete;

    // Writes the next chunk to `outputPath`, which must not exist (created with mode 0600);
    // none once the recording is used up. A failed write leaves no file.
    std::expected<std::optional<Chunk>, QString> writeNextChunk(const QString& outputPath);

    double sampleRate() const { return sampleRate_; }

private:
    SystemAudioFileChunker(SNDFILE* file, double sampleRate, int channelCount, std::int64_t frameCount,
                           std::int64_t chunkFrames, std::int64_t overlapFrames);

    SNDFILE* file_;
    const double sampleRate_;
    const int channelCount_;
    const std::int64_t frameCount_;
    const std::int64_t chunkFrames_;
    const std::int64_t overlapFrames_;
    int nextIndex_ = 0;
};

} // namespace rezuror
