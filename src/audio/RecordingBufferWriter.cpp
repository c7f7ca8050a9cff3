/*
 * Creates a CAF file through libsndfile and writes interleaved frames to it. `create` maps the
 * sample format to a file subtype, opens the path and hands the descriptor over. Captured buffers
 * first go through the static `appendInterleavedFrames`, which touches no writer and so can run on
 * another thread than the file; the bytes it gathers are what `write` expects. `write` counts only
 * accepted frames, so a caller can keep the rest and retry.
 */
#include "audio/RecordingBufferWriter.h"

#include <algorithm>

#include <QFile>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace rezuror {

using platform::AudioCommonFormat;
using platform::AudioPCMBuffer;

namespace {

// Doubles as the test for a recordable format: `create` and `appendInterleavedFrames` both refuse
// when it gives no value.
std::optional<int> subtypeFor(AudioCommonFormat format)
{
    switch (format) {
    case AudioCommonFormat::pcmFloat32:
        return SF_FORMAT_FLOAT;
    case AudioCommonFormat::pcmFloat64:
        return SF_FORMAT_DOUBLE;
    case AudioCommonFormat::pcmInt16:
        return SF_FORMAT_PCM_16;
    case AudioCommonFormat::pcmInt32:
        return SF_FORMAT_PCM_32;
    case AudioCommonFormat::otherFormat:
        return std::nullopt;
    }
    return std::nullopt;
}

std::size_t sampleBytes(AudioCommonFormat format)
{
    switch (format) {
    case AudioCommonFormat::pcmFloat64:
        return 8;
    case AudioCommonFormat::pcmInt16:
        return 2;
    // Covers the two four-byte types. `otherFormat` also yields 4, so a size does not show that a
    // format is supported.
    default:
        return 4;
    }
}

} // namespace

std::expected<std::unique_ptr<RecordingBufferWriter>, QString>
RecordingBufferWriter::create(const QString& path, const platform::AudioFormat& format)
{
    const auto subtype = subtypeFor(format.commonFormat());
    if (!subtype) {
        return std::unexpected(QStringLiteral("unsupported sample format"));
    }
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail when the name is taken, even by a dangling link. The unlink
    // further down therefore removes a file created here, not an older one.
    const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return std::unexpected(QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    SF_INFO info{};
    // The cast drops any fraction: 44100.5 is stored as 44100.
    info.samplerate = static_cast<int>(format.sampleRate());
    info.channels = static_cast<int>(format.channelCount());
    info.format = SF_FORMAT_CAF | *subtype;
    // From here the descriptor is libsndfile's: it closes it when opening fails (whatever
    // it is told) and at sf_close otherwise. Closing it here as well could close another
    // component's file or socket that got the number in between.
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        // Without a handle to ask, a null argument gives the reason of the failed open.
        const QString reason = QString::fromUtf8(sf_strerror(nullptr));
        ::unlink(native.constData());
        return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    return std::unique_ptr<RecordingBufferWriter>(new RecordingBufferWriter(file, format));
}

RecordingBufferWriter::RecordingBufferWriter(SNDFILE* file, const platform::AudioFormat& format)
    : audioFile_(file), format_(format)
{
}

RecordingBufferWriter::~RecordingBufferWriter()
{
    sf_close(audioFile_);
}

std::size_t RecordingBufferWriter::bytesPerFrame(const platform::AudioFormat& format)
{
    // Stereo 32-bit float gives 4 * 2 = 8 bytes.
    return sampleBytes(format.commonFormat()) * format.channelCount();
}

bool RecordingBufferWriter::appendInterleavedFrames(const AudioPCMBuffer& buffer,
                                                    const platform::AudioFormat& format,
                                                    std::vector<std::byte>& frames)
{
    const std::uint32_t frameCount = buffer.frameLength();
    if (!(buffer.format() == format) || !subtypeFor(format.commonFormat())) {
        return false;
    }
    const std::uint32_t channels = format.channelCount();
    const std::size_t bytes = sampleBytes(format.commonFormat());
    // Bytes already in `frames` stay in front; the new ones are placed relative to this offset.
    const std::size_t start = frames.size();
    const std::size_t length = static_cast<std::size_t>(frameCount) * channels * bytes;
    // A single plane already has the interleaved layout, so mono is copied whole whichever way the
    // format is flagged.
    if (format.isInterleaved() || channels == 1) {
        const std::byte* data = buffer.audioBuffer(0).data;
        if (data == nullptr) {
            return false;
        }
        frames.insert(frames.end(), data, data + length);
        return true;
    }
    // The file holds interleaved frames; planes are woven together here.
    frames.resize(start + length);
    // Each plane fills every `channels`-th sample slot. For stereo float, frame 3 of channel 1 is
    // read at byte 12 of its plane and lands at start + (3 * 2 + 1) * 4 = start + 28.
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        const std::byte* plane = buffer.audioBuffer(channel).data;
        for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
            std::memcpy(frames.data() + start +
                            (static_cast<std::size_t>(frame) * channels + channel) * bytes,
                        plane + static_cast<std::size_t>(frame) * bytes, bytes);
        }
    }
    return true;
}

QString RecordingBufferWriter::lastError() const
{
    return QString::fromUtf8(sf_strerror(audioFile_));
}

std::size_t RecordingBufferWriter::write(const std::byte* interleavedFrames, std::size_t frameCount)
{
    // Returns before the pointer is used, so an empty block may come with a null one.
    if (frameCount == 0) {
        return 0;
    }
    const auto frames = static_cast<sf_count_t>(frameCount);
    sf_count_t written = 0;
    // The `sf_writef_` calls count frames, not samples: 480 stereo frames are passed as 480,
    // though they hold 960 values.
    switch (format_.commonFormat()) {
    case AudioCommonFormat::pcmFloat32:
        written =
            sf_writef_float(audioFile_, reinterpret_cast<const float*>(interleavedFrames), frames);
        break;
    case AudioCommonFormat::pcmFloat64:
        written = sf_writef_double(audioFile_, reinterpret_cast<const double*>(interleavedFrames),
                                   frames);
        break;
    case AudioCommonFormat::pcmInt16:
        written =
            sf_writef_short(audioFile_, reinterpret_cast<const short*>(interleavedFrames), frames);
        break;
    case AudioCommonFormat::pcmInt32:
        written =
            sf_writef_int(audioFile_, reinterpret_cast<const int*>(interleavedFrames), frames);
        break;
    case AudioCommonFormat::otherFormat:
        return 0;
    }
    // A negative result would turn into a huge count in the unsigned return value and lower the
    // running total.
    written = std::max<sf_count_t>(written, 0);
    // If 480 frames are given and 200 accepted, the total grows by 200 and 200 is returned; the
    // caller still holds the other 280.
    capturedFrameCount_ += written;
    return static_cast<std::size_t>(written);
}

} // namespace rezuror
