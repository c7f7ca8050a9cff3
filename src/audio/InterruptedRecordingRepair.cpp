#include "audio/InterruptedRecordingRepair.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rezuror::InterruptedRecordingRepair {

namespace {
// "caff", version 1, flags 0; then chunks of a four-letter type and a 64-bit big-endian size.
constexpr qint64 fileHeaderSize = 8;
constexpr qint64 chunkHeaderSize = 12;
// The data chunk starts with a 32-bit edit count, which an unclosed file's size covers alone.
constexpr qint64 editCountSize = 4;
} // namespace

std::expected<double, QString> repairDataLength(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return std::unexpected(file.errorString());
    const qint64 fileSize = file.size();
    const QByteArray header = file.read(fileHeaderSize);
    if (header.size() != fileHeaderSize || !header.startsWith("caff"))
        return std::unexpected(QStringLiteral("Not a Core Audio Format recording."));
    qint64 offset = fileHeaderSize;
    // From the audio description: seconds = packets * frames per packet / sample rate.
    double sampleRate = 0;
    quint32 bytesPerPacket = 0;
    quint32 framesPerPacket = 0;
    const auto seconds = [&](qint64 dataSize) {
        if (sampleRate <= 0 || bytesPerPacket == 0 || framesPerPacket == 0)
            return 0.0;
        const qint64 packets = std::max<qint64>(0, dataSize - editCountSize) / bytesPerPacket;
        return static_cast<double>(packets) * framesPerPacket / sampleRate;
    };
    while (offset + chunkHeaderSize <= fileSize) {
        if (!file.seek(offset))
            return std::unexpected(file.errorString());
        const QByteArray chunk = file.read(chunkHeaderSize);
        if (chunk.size() != chunkHeaderSize)
            return std::unexpected(file.errorString());
        const qint64 size = qFromBigEndian<qint64>(chunk.constData() + 4);
        if (chunk.startsWith("desc") && size >= 32) {
            const QByteArray description = file.read(32);
            if (description.size() == 32) {
                const quint64 bits = qFromBigEndian<quint64>(description.constData());
                std::memcpy(&sampleRate, &bits, sizeof sampleRate);
                bytesPerPacket = qFromBigEndian<quint32>(description.constData() + 16);
                framesPerPacket = qFromBigEndian<quint32>(description.constData() + 20);
            }
        }
        if (chunk.startsWith("data")) {
            const qint64 held = fileSize - offset - chunkHeaderSize;
            // A closed file, or one whose size reads "to the end of the file" (-1), is fine.
            if (size == -1 || size == held || (size > editCountSize && size <= held))
                return seconds(size == -1 ? held : size);
            char length[8];
            qToBigEndian<qint64>(held, length);
            if (!file.seek(offset + 4) || file.write(length, sizeof length) != sizeof length ||
                !file.flush())
                return std::unexpected(file.errorString());
            return seconds(held);
        }
        if (size < 0)
            break;
        offset += chunkHeaderSize + size;
    }
    return std::unexpected(QStringLiteral("The recording has no audio data."));
}

} // namespace rezuror::InterruptedRecordingRepair
