#include "audio/RecordingCaptureSink.h"

#include "platform/foundation/Uuid.h"

#include <QDir>

namespace rezuror {

RecordingCaptureSink::RecordingCaptureSink(DirectoryProvider temporaryDirectory)
    : temporaryDirectory_(std::move(temporaryDirectory))
{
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
    if (finalized_) {
        return;
    }
    if (recordingBufferWriter_) {
        recordingBufferWriter_->append(buffer);
        return;
    }
    // Without a file the buffer is dropped; the next one tries again under a new name.
    const auto directory = temporaryDirectory_();
    if (!directory) {
        return;
    }
    const QString path = QDir(*directory).filePath(recordingFileName());
    auto writer = RecordingBufferWriter::create(path, buffer.format());
    if (!writer) {
        return;
    }
    recordingFileURL_ = path;
    recordingBufferWriter_ = std::move(*writer);
    recordingBufferWriter_->append(buffer);
}

RecordingCaptureSink::Finalized RecordingCaptureSink::finalize()
{
    std::lock_guard guard(lock_);
    Finalized result;
    result.url = recordingFileURL_;
    result.hasCapturedFrames = recordingBufferWriter_ && recordingBufferWriter_->capturedFrameCount() > 0;
    recordingBufferWriter_.reset();
    recordingFileURL_.reset();
    finalized_ = true;
    return result;
}

} // namespace rezuror
