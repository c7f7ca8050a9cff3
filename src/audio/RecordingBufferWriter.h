#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <QString>

#include <expected>
#include <memory>
#include <mutex>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace rezuror {

// An open recording file (Core Audio Format) whose sample format is that of its first
// buffer. Closed when the writer goes.
class RecordingBufferWriter final {
public:
    // Creates `path`, which must not exist yet (no file or link is written through), with
    // mode 0600. On failure nothing is left at `path`.
    static std::expected<std::unique_ptr<RecordingBufferWriter>, QString> create(const QString& path,
                                                                                const platform::AudioFormat& format);
    ~RecordingBufferWriter();
    RecordingBufferWriter(const RecordingBufferWriter&) = delete;
    RecordingBufferWriter& operator=(const RecordingBufferWriter&) = delete;

    // Writes the buffer; a buffer that cannot be written (another format, a write error)
    // is dropped and not counted.
    void append(const platform::AudioPCMBuffer& buffer);
    std::int64_t capturedFrameCount();

private:
    RecordingBufferWriter(SNDFILE* file, const platform::AudioFormat& format);

    std::mutex lock_;
    SNDFILE* audioFile_;
    const platform::AudioFormat format_;
    std::int64_t capturedFrameCount_ = 0;
    std::vector<std::byte> interleaved_;
};

} // namespace rezuror
