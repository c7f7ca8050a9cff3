#include "audio/RecordingBufferWriter.h"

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
    const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return std::unexpected(QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.sampleRate());
    info.channels = static_cast<int>(format.channelCount());
    info.format = SF_FORMAT_CAF | *subtype;
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        const QString reason = QString::fromUtf8(sf_strerror(nullptr));
        ::close(descriptor);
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

void RecordingBufferWriter::append(const AudioPCMBuffer& buffer)
{
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0) {
        return;
    }
    std::lock_guard guard(lock_);
    if (!(buffer.format() == format_)) {
        return;
    }
    const std::uint32_t channels = format_.channelCount();
    const std::size_t bytes = sampleBytes(format_.commonFormat());
    const std::byte* frameData = nullptr;
    if (format_.isInterleaved() || channels == 1) {
        frameData = buffer.audioBuffer(0).data;
    } else {
        // The file holds interleaved frames; planes are woven together here.
        interleaved_.resize(static_cast<std::size_t>(frames) * channels * bytes);
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            const std::byte* plane = buffer.audioBuffer(channel).data;
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                std::memcpy(interleaved_.data() + (static_cast<std::size_t>(frame) * channels + channel) * bytes,
                            plane + static_cast<std::size_t>(frame) * bytes, bytes);
            }
        }
        frameData = interleaved_.data();
    }
    if (frameData == nullptr) {
        return;
    }
    sf_count_t written = 0;
    switch (format_.commonFormat()) {
    case AudioCommonFormat::pcmFloat32:
        written = sf_writef_float(audioFile_, reinterpret_cast<const float*>(frameData), frames);
        break;
    case AudioCommonFormat::pcmFloat64:
        written = sf_writef_double(audioFile_, reinterpret_cast<const double*>(frameData), frames);
        break;
    case AudioCommonFormat::pcmInt16:
        written = sf_writef_short(audioFile_, reinterpret_cast<const short*>(frameData), frames);
        break;
    case AudioCommonFormat::pcmInt32:
        written = sf_writef_int(audioFile_, reinterpret_cast<const int*>(frameData), frames);
        break;
    case AudioCommonFormat::otherFormat:
        return;
    }
    if (written == static_cast<sf_count_t>(frames)) {
        capturedFrameCount_ += frames;
    }
}

std::int64_t RecordingBufferWriter::capturedFrameCount()
{
    std::lock_guard guard(lock_);
    return capturedFrameCount_;
}

} // namespace rezuror
