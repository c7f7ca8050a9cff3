#include "audio/RecordingCaptureSink.h"

#include "platform/foundation/Uuid.h"

#include <QDir>

namespace rezuror {

RecordingCaptureSink::RecordingCaptureSink(DirectoryProvider temporaryDirectory)
    : temporaryDirectory_(std::move(temporaryDirectory))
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
        writeBlock(block);
        guard.lock();
        if (last && pending_.empty()) {
            return;
        }
    }
}

void RecordingCaptureSink::writeBlock(const std::vector<std::byte>& frames)
{
    if (frames.empty()) {
        return;
    }
    if (!recordingBufferWriter_) {
        std::optional<platform::AudioFormat> format;
        {
            std::lock_guard guard(lock_);
            format = format_;
        }
        // Without a file the block is dropped; the next one tries again under a new name.
        const auto directory = temporaryDirectory_();
        if (!directory || !format) {
            return;
        }
        const QString path = QDir(*directory).filePath(recordingFileName());
        auto writer = RecordingBufferWriter::create(path, *format);
        if (!writer) {
            return;
        }
        recordingFileURL_ = path;
        recordingBufferWriter_ = std::move(*writer);
    }
    const std::size_t frameBytes =
        RecordingBufferWriter::bytesPerFrame(recordingBufferWriter_->format());
    recordingBufferWriter_->write(frames.data(), frames.size() / frameBytes);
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
    recordingBufferWriter_.reset();
    recordingFileURL_.reset();
    return result;
}

} // namespace rezuror
