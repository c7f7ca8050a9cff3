#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace rezuror {

// The streaming-mode copy of a session's whole system audio (an AAC M4A file).
class SystemAudioAssetWriting {
public:
    virtual ~SystemAudioAssetWriting() = default;
    // On the capture's thread; a buffer that cannot be written is dropped.
    virtual void appendPCMBuffer(const platform::AudioPCMBuffer& buffer) = 0;
    // Once, after the last append: the finished file, or none when nothing was written.
    virtual std::optional<QUrl> finalize() = 0;
};

// Makes the writer of a file path with sample rate, channel count and bit rate.
using SystemAudioAssetWriterFactory = std::function<std::shared_ptr<SystemAudioAssetWriting>(
    const QString& path, double sampleRate, std::uint32_t channelCount, int bitRate)>;

} // namespace rezuror
