#include "audio/RecordingCaptureSink.h"

#include "platform/foundation/Uuid.h"

#include <QDir>

namespace rezuror {

RecordingCaptureSink::RecordingCaptureSink(DirectoryProvider temporaryDirectory,
                                           DirectoryProvider fallbackDirectory)
    : temporaryDirectory_(std::move(temporaryDirectory)),
      fallbackDirectory_(std::move(fallbackDirectory))
{
    // A second of 48 kHz stereo float, so that the capture side does not allocate at first.
    pending_.reserve(48000 * 2 * sizeof(float));
    writer_ = std::thread([this] { runWriter(); });
}

RecordingCaptureSink::~RecordingCaptureSink()
{
    finalize();
}

QString RecordingCaptureSink::recordingFileName()
{
    return QStringLiteral("rezuror-recording-%1.caf").arg(platform::newUpperUuidString());
}

void RecordingCaptureSink::append(const platform::AudioPCMBuffer& buffer)
{
    if (buffer.frameLength() == 0) {
        return;
    }
    std::lock_guard guard(lock_);
    if (finalizing_) {
        return;
    }
    if (!format_) {
        format_ = buffer.format();
    }
    const std::size_t bytes = static_cast<std::size_t>(buffer.frameLength()) *
                              RecordingBufferWriter::bytesPerFrame(*format_);
    if (pending_.size() + bytes > pendingByteLimit) {
        return; // the disk is far behind: drop rather than make the capture wait
    }
    RecordingBufferWriter::appendInterleavedFrames(buffer, *format_, pending_);
}

void RecordingCaptureSink::runWriter()
{
    std::vector<std::byte> block;
    block.reserve(pending_.capacity());
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait_for(guard, writeInterval, [&] { return finalizing_; });
        const bool last = finalizing_;
        block.clear();
        std::swap(block, pending_);
        guard.unlock();
        writeBlock(block, last);
        guard.lock();
        if (last && pending_.empty()) {
            return;
        }
    }
}

bool RecordingCaptureSink::openRecording(const DirectoryProvider& directory)
{
    std::optional<platform::AudioFormat> format;
    {
        std::lock_guard guard(lock_);
        format = format_;
    }
    const auto folder = directory ? directory() : std::expected<QString, QString>(std::unexpected(QString()));
    if (!folder || !format) {
        if (!folder && !folder.error().isEmpty()) {
            writeFailure_ = folder.error();
        }
        return false;
    }
    const QString path = QDir(*folder).filePath(recordingFileName());
    auto writer = RecordingBufferWriter::create(path, *format);
    if (!writer) {
        writeFailure_ = writer.error();
        return false;
    }
    recordingFileURL_ = path;
    recordingBufferWriter_ = std::move(*writer);
    // The file's sample rate is a whole number of frames a second, as its reader reports it.
    if (format->commonFormat() == platform::AudioCommonFormat::pcmFloat32) {
        whisperInput_ = std::make_unique<WhisperInputResampler>(
            static_cast<int>(format->sampleRate()), static_cast<int>(format->channelCount()),
            maximumWhisperSamples);
    }
    return true;
}

void RecordingCaptureSink::writeBlock(const std::vector<std::byte>& frames, bool last)
{
    // What the disk refused before goes first, so the recording keeps its order.
    if (unwritten_.size() + frames.size() <= pendingByteLimit) {
        unwritten_.insert(unwritten_.end(), frames.begin(), frames.end());
    } else {
        droppedAudio_ = true;
    }
    if (unwritten_.empty()) {
        return;
    }
    // Without a file the audio waits; the next block tries again under a new name, and the
    // last one in the fallback folder.
    if (!recordingBufferWriter_ && !openRecording(temporaryDirectory_) &&
        !(last && openRecording(fallbackDirectory_))) {
        return;
    }
    const std::size_t frameBytes =
        RecordingBufferWriter::bytesPerFrame(recordingBufferWriter_->format());
    const std::size_t frameCount = unwritten_.size() / frameBytes;
    const std::size_t written = recordingBufferWriter_->write(unwritten_.data(), frameCount);
    // Exactly what went into the file, so that the samples match it whatever the disk did.
    if (whisperInput_ &&
        !whisperInput_->append(reinterpret_cast<const float*>(unwritten_.data()), written)) {
        whisperInput_.reset();
    }
    unwritten_.erase(unwritten_.begin(),
                     unwritten_.begin() + static_cast<std::ptrdiff_t>(written * frameBytes));
    if (written < frameCount) {
        writeFailure_ = recordingBufferWriter_->lastError();
    }
}

RecordingCaptureSink::Finalized RecordingCaptureSink::finalize()
{
    {
        std::lock_guard guard(lock_);
        if (finalized_) {
            return {};
        }
        finalized_ = true;
        finalizing_ = true;
    }
    wake_.notify_all();
    writer_.join();
    Finalized result;
    result.url = recordingFileURL_;
    result.hasCapturedFrames =
        recordingBufferWriter_ && recordingBufferWriter_->capturedFrameCount() > 0;
    // A failure the disk recovered from lost nothing; audio still held or dropped was lost.
    if (!unwritten_.empty() || droppedAudio_) {
        result.writeFailure = writeFailure_.value_or(QStringLiteral("the disk did not keep up"));
    }
    if (whisperInput_ && result.hasCapturedFrames) {
        result.whisperSamples = whisperInput_->finish();
    }
    whisperInput_.reset();
    recordingBufferWriter_.reset();
    recordingFileURL_.reset();
    return result;
}

} // namespace rezuror
