/*
 * Encodes captured PCM buffers as AAC into one file of FFmpeg's "ipod" (M4A) format. The first
 * non-empty buffer opens the file; samples then pass as planar floats through a queue, which cuts
 * them into encoder frames, and on through encoder and muxer to the descriptor. finalize empties
 * that chain, syncs the file and answers its URL. One mutex guards this state, so buffers and
 * finalize may come from different threads. A file that fails or is never finalized is removed.
 */
#include "meetings/SystemAudioAssetWriter.h"

#include "meetings/FFmpegLibraries.h"
#include "platform/foundation/PrivateFiles.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace rezuror {

using platform::AudioPCMBuffer;

namespace {

// Called only once an encoder was opened, which needs the libraries loaded.
const FFmpegLibraries& ffmpeg()
{
    return *FFmpegLibraries::shared();
}

} // namespace

// FFmpeg's muxer, encoder and sample queue for one file, writing through a descriptor this
// program opened itself.
struct SystemAudioAssetWriter::Encoder {
    int descriptor = -1;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    // Holds samples between buffers, because capture buffers seldom match the encoder's frame
    // size.
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::uint32_t channels = 0;
    int sampleRate = 0;
    // Counted in samples per channel, which works as a timestamp because the codec's time base is
    // 1/sampleRate.
    std::int64_t nextPts = 0;
    // Stays set after the first write or encode error: later buffers are skipped and finalize
    // removes the file.
    bool failed = false;

    // Frees whatever open managed to make, so it also serves half-built encoders. FFmpeg does not
    // free a custom I/O context with the format, and avio_context_free leaves the buffer, so both
    // go by hand. The buffer is taken from io because FFmpeg may have replaced the one first
    // given. It writes no trailer and leaves the file's name alone; the owner removes an
    // unfinished file.
    ~Encoder()
    {
        ffmpeg().av_packet_free(&packet);
        ffmpeg().av_frame_free(&frame);
        if (fifo != nullptr) {
            ffmpeg().av_audio_fifo_free(fifo);
        }
        ffmpeg().avcodec_free_context(&codec);
        if (format != nullptr) {
            ffmpeg().avformat_free_context(format);
        }
        if (io != nullptr) {
            ffmpeg().av_freep(&io->buffer);
            ffmpeg().avio_context_free(&io);
        }
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }

    static int writePacket(void* opaque, std::uint8_t* data, int size)
    {
        auto* self = static_cast<Encoder*>(opaque);
        int written = 0;
        // write may take less than asked: after 1000 of 4096 bytes the next round sends the
        // remaining 3096 from data + 1000. An interrupted call is simply repeated.
        while (written < size) {
            const ssize_t result =
                ::write(self->descriptor, data + written, static_cast<std::size_t>(size - written));
            if (result < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return AVERROR(errno);
            }
            written += static_cast<int>(result);
        }
        return size;
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* self = static_cast<Encoder*>(opaque);
        // FFmpeg asks for the file's size here, not for a move, so the position is put back
        // afterwards.
        if (whence == AVSEEK_SIZE) {
            const off_t here = ::lseek(self->descriptor, 0, SEEK_CUR);
            const off_t end = ::lseek(self->descriptor, 0, SEEK_END);
            ::lseek(self->descriptor, here, SEEK_SET);
            return end;
        }
        // AVSEEK_FORCE is FFmpeg's own flag and unknown to lseek, so it is masked out. The muxer
        // needs working seeks to go back and fill in sizes it learns only at the end.
        const off_t result = ::lseek(self->descriptor, offset, whence & ~AVSEEK_FORCE);
        return result < 0 ? AVERROR(errno) : result;
    }

    // A new file at `path` with its muxer, encoder and queue ready for samples, or none (and
    // no file) when any part cannot be made. A name already there goes first; the new file
    // is made exclusively, mode 0600, and a link in its place is never followed.
    static std::unique_ptr<Encoder> open(const QString& path, int sampleRate,
                                         std::uint32_t channels, int bitRate);

    // Sends one frame (or, with none, the end of the stream) and writes what comes out.
    bool encode(AVFrame* input)
    {
        if (ffmpeg().avcodec_send_frame(codec, input) < 0) {
            return false;
        }
        for (;;) {
            const int received = ffmpeg().avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, EOF that it is fully drained after a null
            // frame; both are normal ends of this loop.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return true;
            }
            if (received < 0) {
                return false;
            }
            // The muxer may choose another stream time base when the header is written, so
            // timestamps are converted from the codec's.
            ffmpeg().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (ffmpeg().av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
    }

    // Encodes whole encoder frames from the queue; with `flush`, also the last short one.
    bool drain(bool flush)
    {
        // With 2500 samples queued and a frame size of 1024, two frames go out and 452 samples
        // wait; flush sends those too, as a short frame with pts 2048.
        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        while (ffmpeg().av_audio_fifo_size(fifo) >= frameSize ||
               (flush && ffmpeg().av_audio_fifo_size(fifo) > 0)) {
            const int samples = std::min(frameSize, ffmpeg().av_audio_fifo_size(fifo));
            // The encoder may still hold the previous frame's data, so the reference is dropped
            // and new memory taken. Unref also clears the frame's fields, which is why they are
            // set again in each round.
            ffmpeg().av_frame_unref(frame);
            frame->nb_samples = samples;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            if (ffmpeg().av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
                ffmpeg().av_frame_get_buffer(frame, 0) < 0 ||
                ffmpeg().av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), samples) <
                    samples) {
                return false;
            }
            frame->pts = nextPts;
            nextPts += samples;
            if (!encode(frame)) {
                return false;
            }
        }
        return true;
    }
};

std::unique_ptr<SystemAudioAssetWriter::Encoder>
SystemAudioAssetWriter::Encoder::open(const QString& path, int sampleRate, std::uint32_t channels,
                                      int bitRate)
{
    if (FFmpegLibraries::shared() == nullptr) {
        return nullptr;
    }
    // The encoder reports statistics at information level whenever it closes; this
    // program's error output is no place for them.
    static std::once_flag quiet;
    std::call_once(quiet, [] { ffmpeg().av_log_set_level(AV_LOG_ERROR); });

    const AVCodec* aac = ffmpeg().avcodec_find_encoder(AV_CODEC_ID_AAC);
    // Checked before the old file is removed, so a request that cannot work returns here without
    // touching it.
    if (aac == nullptr || sampleRate <= 0 || channels == 0) {
        return nullptr;
    }
    (void)platform::removeFileEntry(path);
    auto encoder = std::make_unique<Encoder>();
    encoder->channels = channels;
    encoder->sampleRate = sampleRate;
    encoder->descriptor = ::open(QFile::encodeName(path).constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Nothing was created, so this returns without discard, which would remove an entry that is
    // not ours.
    if (encoder->descriptor < 0) {
        return nullptr;
    }
    // Releases the encoder first, which closes the descriptor, and then removes the new file.
    const auto discard = [&] {
        encoder.reset();
        (void)platform::removeFileEntry(path);
        return nullptr;
    };
    // The format is named outright, so the path's extension does not choose it. FFmpeg does not
    // open the path itself; the bytes go through the callbacks set below.
    if (ffmpeg().avformat_alloc_output_context2(&encoder->format, nullptr, "ipod",
                                                QFile::encodeName(path).constData()) < 0) {
        return discard();
    }
    constexpr int ioBufferSize = 64 * 1024;
    auto* ioBuffer = static_cast<unsigned char*>(ffmpeg().av_malloc(ioBufferSize));
    if (ioBuffer == nullptr) {
        return discard();
    }
    // The callbacks get the Encoder's address, which stays the same when the unique_ptr is moved.
    // The buffer belongs to io only once this succeeds; on failure it is freed separately.
    encoder->io = ffmpeg().avio_alloc_context(ioBuffer, ioBufferSize, 1, encoder.get(), nullptr,
                                              &Encoder::writePacket, &Encoder::seek);
    if (encoder->io == nullptr) {
        ffmpeg().av_free(ioBuffer);
        return discard();
    }
    encoder->format->pb = encoder->io;
    encoder->codec = ffmpeg().avcodec_alloc_context3(aac);
    encoder->stream = ffmpeg().avformat_new_stream(encoder->format, nullptr);
    encoder->fifo =
        ffmpeg().av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, static_cast<int>(channels), 4096);
    encoder->frame = ffmpeg().av_frame_alloc();
    encoder->packet = ffmpeg().av_packet_alloc();
    if (encoder->codec == nullptr || encoder->stream == nullptr || encoder->fifo == nullptr ||
        encoder->frame == nullptr || encoder->packet == nullptr) {
        return discard();
    }
    AVCodecContext* codec = encoder->codec;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = sampleRate;
    ffmpeg().av_channel_layout_default(&codec->ch_layout, static_cast<int>(channels));
    codec->bit_rate = bitRate;
    codec->time_base = AVRational{1, sampleRate};
    // Such a container keeps the codec's setup data in its header. The flag must be set before the
    // codec is opened.
    if ((encoder->format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    encoder->stream->time_base = codec->time_base;
    // The order matters: opening the codec fills in its setup data, the stream copies that, and
    // the header is written from the stream.
    if (ffmpeg().avcodec_open2(codec, aac, nullptr) < 0 ||
        ffmpeg().avcodec_parameters_from_context(encoder->stream->codecpar, codec) < 0 ||
        ffmpeg().avformat_write_header(encoder->format, nullptr) < 0) {
        return discard();
    }
    return encoder;
}

// Touches no file; that waits for the first buffer with frames.
SystemAudioAssetWriter::SystemAudioAssetWriter(QString outputPath, double sampleRate,
                                               std::uint32_t channelCount, int bitRate)
    : outputPath_(std::move(outputPath)), targetSampleRate_(sampleRate),
      targetChannelCount_(channelCount), targetBitRate_(bitRate)
{
}

SystemAudioAssetWriter::~SystemAudioAssetWriter()
{
    std::lock_guard guard(lock_);
    if (encoder_) {
        // Never finished: the partial file goes.
        encoder_.reset();
        (void)platform::removeFileEntry(outputPath_);
    }
}

SystemAudioAssetWriterFactory SystemAudioAssetWriter::factory()
{
    return [](const QString& path, double sampleRate, std::uint32_t channelCount, int bitRate) {
        return std::make_shared<SystemAudioAssetWriter>(path, sampleRate, channelCount, bitRate);
    };
}

// Counts the frames handed in, including those of buffers that were dropped or replaced by
// silence.
std::int64_t SystemAudioAssetWriter::totalFrameCount() const
{
    std::lock_guard guard(lock_);
    return totalFrameCount_;
}

namespace {

// The samples of one channel as floats, from any of the three sample views.
bool readChannel(const AudioPCMBuffer& buffer, std::uint32_t channel, std::vector<float>& out)
{
    const std::size_t frames = buffer.frameLength();
    const std::size_t stride = buffer.stride();
    out.resize(frames);
    if (const float* samples = buffer.floatChannelData(channel)) {
        // Stride steps over the other channels of interleaved data: with stride 2, frame 3 is
        // samples[6].
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] = samples[i * stride];
        }
        return true;
    }
    if (const std::int16_t* samples = buffer.int16ChannelData(channel)) {
        for (std::size_t i = 0; i < frames; ++i) {
            // Maps -32768 to -1.0 and 32767 to just under 1.0.
            out[i] = static_cast<float>(samples[i * stride]) / 32768.0f;
        }
        return true;
    }
    if (const std::int32_t* samples = buffer.int32ChannelData(channel)) {
        for (std::size_t i = 0; i < frames; ++i) {
            // Divided as double, since a float cannot hold all 32-bit values exactly.
            out[i] = static_cast<float>(static_cast<double>(samples[i * stride]) / 2147483648.0);
        }
        return true;
    }
    return false;
}

} // namespace

void SystemAudioAssetWriter::appendPCMBuffer(const AudioPCMBuffer& buffer)
{
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0) {
        return;
    }
    std::lock_guard guard(lock_);
    if (sampleRate_ == 0) {
        sampleRate_ = buffer.format().sampleRate();
    }
    totalFrameCount_ += frames;
    if (!encoder_) {
        // A buffer that cannot open the file is dropped; the next one tries again.
        const double rate =
            buffer.format().sampleRate() > 0 ? buffer.format().sampleRate() : targetSampleRate_;
        const std::uint32_t channels = buffer.format().channelCount() > 0
                                           ? buffer.format().channelCount()
                                           : targetChannelCount_;
        // The buffer's own rate and channel count win; the targets stand in for zeros. A 48000 Hz
        // buffer opens a 48000 Hz file even when the target is 44100.
        encoder_ = Encoder::open(outputPath_, static_cast<int>(std::lround(rate)), channels,
                                 targetBitRate_);
        if (!encoder_) {
            return;
        }
    }
    if (!encoder_ || encoder_->failed) {
        return;
    }
    // Planes for the queue: the buffer's own samples, or silence for a buffer of another
    // layout, so the timeline keeps its length.
    const bool matches = buffer.format().channelCount() == encoder_->channels &&
                         std::lround(buffer.format().sampleRate()) == encoder_->sampleRate;
    std::vector<std::vector<float>> planes(encoder_->channels, std::vector<float>(frames, 0.0f));
    if (matches) {
        for (std::uint32_t channel = 0; channel < encoder_->channels; ++channel) {
            if (!readChannel(buffer, channel, planes[channel])) {
                std::fill(planes[channel].begin(), planes[channel].end(), 0.0f);
                planes[channel].resize(frames, 0.0f);
            }
        }
    }
    // One pointer per channel, as the planar queue expects; gathered after the planes are filled,
    // because resizing could move their memory.
    std::vector<void*> pointers;
    for (auto& plane : planes) {
        pointers.push_back(plane.data());
    }
    if (ffmpeg().av_audio_fifo_write(encoder_->fifo, pointers.data(), static_cast<int>(frames)) <
            static_cast<int>(frames) ||
        !encoder_->drain(false)) {
        encoder_->failed = true;
        return;
    }
    // Set only after a successful write, so finalize does not hand out a file without audio.
    hasCapturedSamples_ = true;
}

// Call it once, after the last buffer: without an open encoder it takes the branch that removes
// the file and answers none.
std::optional<QUrl> SystemAudioAssetWriter::finalize()
{
    std::lock_guard guard(lock_);
    std::unique_ptr<Encoder> encoder = std::move(encoder_);
    if (!encoder || !hasCapturedSamples_ || encoder->failed) {
        encoder.reset();
        (void)platform::removeFileEntry(outputPath_);
        return std::nullopt;
    }
    // The queue's short rest goes first, then the null frame that draws out packets the encoder
    // held back, then the trailer, which needs all packets written. The first failure skips the
    // rest.
    const bool finished = encoder->drain(true) && encoder->encode(nullptr) &&
                          ffmpeg().av_write_trailer(encoder->format) >= 0;
    if (encoder->io != nullptr) {
        // Pushes out bytes still held in the I/O buffer, so that fsync covers them.
        ffmpeg().avio_flush(encoder->io);
    }
    const bool synced = encoder->descriptor >= 0 && ::fsync(encoder->descriptor) == 0;
    // Closes the descriptor before the file is removed or its URL is given away.
    encoder.reset();
    if (!finished || !synced) {
        (void)platform::removeFileEntry(outputPath_);
        return std::nullopt;
    }
    return QUrl::fromLocalFile(outputPath_);
}

} // namespace rezuror
