#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace rezuror {

// Stores captured system audio in a file. Thread-safe.
class SystemAudioBufferWriting {
public:
    virtual ~SystemAudioBufferWriting() = default;
    virtual std::int64_t capturedFrameCount() const = 0;
    // Never fails: a buffer that cannot be written is dropped.
    virtual void append(const platform::AudioPCMBuffer& buffer) = 0;
};

using SystemAudioBufferWriterFactory =
    std::function<std::unique_ptr<SystemAudioBufferWriting>(const QString& path)>;

} // namespace rezuror
