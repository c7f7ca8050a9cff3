#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <QString>

#include <cstddef>
#include <expected>
#include <memory>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace rezuror {

// An open recording file (Core Audio Format) in the sample format it was made for. Closed
// when the writer goes. Used by one thread at a time.
class RecordingBufferWriter final {
public:
    // Creates `path`, which must not exist yet (no file or link is written through), with
    // mode 0600. On failure nothing is left at `path`.
    static std::expected<std::unique_ptr<RecordingBufferWriter>, QString> create(const QString& path,
                                                                                const platform::AudioFormat& format);
    ~RecordingBufferWriter();
    RecordingBufferWriter(const RecordingBufferWriter&) = delete;
    RecordingBufferWriter& operator=(const RecordingBufferWriter&) = delete;

    // Appends the buffer's frames, interleaved as the file holds them, to `frames`; false
    // (and nothing appended) for a buffer of another format.
    static bool appendInterleavedFrames(const platform::AudioPCMBuffer& buffer,
                                        const platform::AudioFormat& format,
                                        std::vector<std::byte>& frames);
    static std::size_t bytesPerFrame(const platform::AudioFormat& format);

    // Writes interleaved frames of the file's format in one call and returns how many went
    // into the file; frames that cannot be written (a write error, a full disk) are not
    // counted, and `lastError` says why.
    std::size_t write(const std::byte* interleavedFrames, std::size_t frameCount);
    QString lastError() const;
    std::int64_t capturedFrameCount() const { return capturedFrameCount_; }
    const platform::AudioFormat& format() const { return format_; }

private:
    RecordingBufferWriter(SNDFILE* file, const platform::AudioFormat& format);

    SNDFILE* audioFile_;
    const platform::AudioFormat format_;
    std::int64_t capturedFrameCount_ = 0;
};

} // namespace rezuror
