#include "cloud/WAVDataChunkLocator.h"

#include <QIODevice>
#include <QtEndian>

namespace rezuror {

namespace {

using Failure = WAVDataChunkLocator::Failure;

std::unexpected<Failure> invalidResponse()
{
    return std::unexpected<Failure>(CloudSpeechToTextError::invalidResponse());
}

std::unexpected<Failure> deviceError(const QIODevice& device)
{
    return std::unexpected<Failure>(WAVDataChunkLocator::DeviceError{device.errorString()});
}

// Reads up to `size` bytes; an error of the device itself (as opposed to the end of the
// file) is reported as such.
std::expected<QByteArray, Failure> readUpTo(QIODevice& device, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 total = 0;
    while (total < size) {
        const qint64 got = device.read(bytes.data() + total, size - total);
        if (got < 0) {
            return deviceError(device);
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    bytes.truncate(total);
    return bytes;
}

bool hasIdentifier(const QByteArray& bytes, qsizetype at, const char (&identifier)[5])
{
    return bytes.mid(at, 4) == QByteArray(identifier, 4);
}

} // namespace

std::expected<WAVDataChunkLocator::DataChunk, Failure>
WAVDataChunkLocator::locateDataChunk(QIODevice& device)
{
    if (!device.seek(0)) {
        return deviceError(device);
    }
    const auto header = readUpTo(device, 12);
    if (!header) {
        return std::unexpected(header.error());
    }
    if (header->size() < 12 || !hasIdentifier(*header, 0, "RIFF") ||
        !hasIdentifier(*header, 8, "WAVE")) {
        return invalidResponse();
    }
    for (;;) {
        const auto chunkHeader = readUpTo(device, 8);
        if (!chunkHeader) {
            return std::unexpected(chunkHeader.error());
        }
        if (chunkHeader->size() < 8) {
            return invalidResponse();
        }
        const quint32 size = qFromLittleEndian<quint32>(chunkHeader->constData() + 4);
        const quint64 position = static_cast<quint64>(device.pos());
        if (hasIdentifier(*chunkHeader, 0, "data")) {
            return DataChunk{position, size};
        }
        // Chunks are word-aligned: an odd payload is followed by one pad byte.
        const quint64 next = position + size + (size % 2);
        if (!device.seek(static_cast<qint64>(next))) {
            // Seeking past the end of a file is allowed; a refused seek means the walk has
            // run off what the device can address, which is as good as no data chunk.
            if (next > static_cast<quint64>(device.size())) {
                return invalidResponse();
            }
            return deviceError(device);
        }
    }
}

} // namespace rezuror
