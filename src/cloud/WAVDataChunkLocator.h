#pragma once

#include "cloud/CloudSpeechToTextError.h"

#include <QString>
#include <QtGlobal>

#include <expected>
#include <variant>

class QIODevice;

namespace rezuror {

// Finds where the PCM samples of a RIFF/WAVE file start and how many bytes they occupy, by
// walking the chunk headers, so that a caller can stream exactly the samples.
class WAVDataChunkLocator {
public:
    WAVDataChunkLocator() = delete;

    struct DataChunk {
        quint64 offset = 0; // first byte of the "data" payload, just after its 8-byte header
        quint32 length = 0; // payload size as declared; the file length is not checked
        friend bool operator==(const DataChunk&, const DataChunk&) = default;
    };

    // A seek or read of the device itself failed; `message` is the device's own.
    struct DeviceError {
        QString message;
    };

    // Not RIFF/WAVE, a short header, or no "data" chunk: `CloudSpeechToTextError::invalidResponse`.
    using Failure = std::variant<CloudSpeechToTextError, DeviceError>;

    // `device` must be open, readable and seekable. On success its position is `offset`;
    // after a failure it is wherever the walk stopped. The device is never closed.
    static std::expected<DataChunk, Failure> locateDataChunk(QIODevice& device);
};

} // namespace rezuror
