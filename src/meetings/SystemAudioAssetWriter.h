#pragma once

#include "meetings/SystemAudioAssetWriting.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

// Encodes streamed system audio as AAC in an M4A file through FFmpeg. The file and encoder
// are made by the first buffer that can make them, at that buffer's rate and channel count
// (the targets stand in only where a buffer would not say); the presentation clock counts
// frames, so buffers follow each other without gaps whatever their arrival times. The file is
// created exclusively with mode 0600 (a name already there is removed first, a link never
// followed). append() may run on the capture thread while nothing else is called; finalize() is
// called once, after the last append.
class SystemAudioAssetWriter final : public SystemAudioAssetWriting {
public:
    SystemAudioAssetWriter(QString outputPath, double sampleRate, std::uint32_t channelCount,
                           int bitRate);
    ~SystemAudioAssetWriter() override;
    SystemAudioAssetWriter(const SystemAudioAssetWriter&) = delete;
    SystemAudioAssetWriter& operator=(const SystemAudioAssetWriter&) = delete;

    // Never fails: a buffer that cannot be encoded is dropped (a buffer of another format
    // than the first is written as silence, so the clock still advances by its frames).
    void appendPCMBuffer(const platform::AudioPCMBuffer& buffer) override;
    // The finished file, or none (and no file) when nothing was encoded or finishing failed.
    std::optional<QUrl> finalize() override;

    std::int64_t totalFrameCount() const;

    // Makes this writer for the session recording manager.
    static SystemAudioAssetWriterFactory factory();

private:
    struct Encoder;

    mutable std::mutex lock_;
    const QString outputPath_;
    const double targetSampleRate_;
    const std::uint32_t targetChannelCount_;
    const int targetBitRate_;
    std::unique_ptr<Encoder> encoder_;
    bool hasCapturedSamples_ = false;
    std::int64_t totalFrameCount_ = 0;
    double sampleRate_ = 0;
};

} // namespace rezuror
