#pragma once

#include "meetings/SystemAudioBufferWriting.h"

#include <mutex>
#include <optional>

namespace rezuror {

class RecordingBufferWriter;

// Writes system audio into a CAF file, opened with the first non-empty buffer: 32-bit
// float audio as 16-bit integers (1 and above, and NaN, to 32767; below -1 to -32767;
// otherwise x × 32767 truncated), anything else as it comes. The file is created
// exclusively with mode 0600; a name already there is removed first, a link never
// followed.
class SystemAudioCaptureBufferWriter final : public SystemAudioBufferWriting {
public:
    explicit SystemAudioCaptureBufferWriter(QString outputPath);
    ~SystemAudioCaptureBufferWriter() override;

    std::int64_t capturedFrameCount() const override;
    void append(const platform::AudioPCMBuffer& buffer) override;

    static std::int16_t int16Sample(float value);

private:
    mutable std::mutex lock_;
    const QString outputPath_;
    std::unique_ptr<RecordingBufferWriter> audioFile_;
    std::optional<platform::AudioFormat> destinationFormat_;
    std::int64_t capturedFrameCount_ = 0;
    std::vector<std::byte> frames_;
};

} // namespace rezuror
