/*
 * Records system audio into a new file for each capture, by way of a permission check, a stream
 * from the builder and a writer. Both public starts settle the permission and then meet in the
 * private startCapture, which gets a different stream factory from each. The stream's sample
 * callback feeds the writer first and the buffer callback second. Stopping takes the session apart
 * in the order stream, frame count, writer, and yields a file address only if frames were
 * captured.
 */
#include "meetings/PulseAudioMonitorSystemAudioCapture.h"

#include "meetings/SystemAudioCaptureBufferWriter.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"

#include <QDir>

#include <cerrno>

namespace rezuror {

// What belongs to one running capture. It becomes activeSession_ only after its stream has
// started, so a stop does not meet a half-built one.
struct PulseAudioMonitorSystemAudioCapture::ActiveCaptureSession {
    std::unique_ptr<SystemAudioStreamControlling> stream;
    // Shared with the stream's sample callback, so the writer lives at least as long as that
    // callback does.
    std::shared_ptr<SystemAudioBufferWriting> writer;
    QString outputPath;
};

PulseAudioMonitorSystemAudioCapture::PulseAudioMonitorSystemAudioCapture(SystemAudioStreamBuilding& streamBuilder,
                                                                       DirectoryProvider temporaryDirectory,
                                                                       ScreenRecordingPermissionControlling& permissionController,
                                                                       SystemAudioBufferWriterFactory writerFactory)
    : streamBuilder_(streamBuilder), temporaryDirectory_(std::move(temporaryDirectory)),
      writerFactory_(writerFactory ? std::move(writerFactory) : [](const QString& path) {
          return std::unique_ptr<SystemAudioBufferWriting>(std::make_unique<SystemAudioCaptureBufferWriter>(path));
      }),
      permissionController_(permissionController)
{
}

PulseAudioMonitorSystemAudioCapture::~PulseAudioMonitorSystemAudioCapture()
{
    // A capture nobody took over leaves nothing behind.
    if (auto stopped = stopCapture(); stopped && *stopped)
        (void)platform::removeFileEntry((*stopped)->toLocalFile());
}

void PulseAudioMonitorSystemAudioCapture::setOnAudioBuffer(BufferCallback callback)
{
    // The callback is copied into the sample callback at start, so a change made during a capture
    // takes effect with the next one.
    onAudioBuffer_ = std::move(callback);
}

std::expected<void, SystemAudioLookupError> PulseAudioMonitorSystemAudioCapture::ensureScreenRecordingAccessAuthorized()
{
    const SystemAudioCaptureError denied{SystemAudioCaptureError::Kind::screenRecordingPermissionDenied, {}};
    switch (permissionController_.currentStatus()) {
    case ScreenRecordingPermissionStatus::authorized:
        return {};
    case ScreenRecordingPermissionStatus::denied:
        return std::unexpected(denied);
    case ScreenRecordingPermissionStatus::notDetermined:
        break;
    }
    // Only an undecided permission leads to a request; a denial already reported is returned
    // without asking again.
    if (!permissionController_.requestAccess())
        return std::unexpected(denied);
    return {};
}

std::expected<void, SystemAudioLookupError> PulseAudioMonitorSystemAudioCapture::startCapture(const QString& appIdentifier)
{
    const QString wanted = appIdentifier.trimmed();
    // A blank identifier is refused before the permission is looked at.
    if (wanted.isEmpty())
        return std::unexpected(SystemAudioCaptureError{SystemAudioCaptureError::Kind::invalidAppIdentifier, {}});
    if (auto authorized = ensureScreenRecordingAccessAuthorized(); !authorized)
        return authorized;
    return startCapture([this, wanted](SystemAudioStreamBuilding::SampleCallback onSample) {
        return streamBuilder_.makeStream(wanted, std::move(onSample));
    });
}

std::expected<void, SystemAudioLookupError> PulseAudioMonitorSystemAudioCapture::startCaptureAllApps()
{
    if (auto authorized = ensureScreenRecordingAccessAuthorized(); !authorized)
        return authorized;
    return startCapture([this](SystemAudioStreamBuilding::SampleCallback onSample) {
        return streamBuilder_.makeAllAppsStream(std::move(onSample));
    });
}

std::expected<void, SystemAudioLookupError> PulseAudioMonitorSystemAudioCapture::startCapture(const StreamFactory& streamFactory)
{
    if (activeSession_) {
        // stopCapture empties activeSession_ even when it fails, so an error returned here does
        // not keep the old session in the way of the next start.
        auto previous = stopCapture();
        if (!previous)
            return std::unexpected(previous.error());
        // The earlier capture's file is nobody's: the caller asked for a new one.
        if (*previous)
            (void)platform::removeFileEntry((*previous)->toLocalFile());
    }
    const auto folder = temporaryDirectory_();
    if (!folder)
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(EACCES));
    auto session = std::make_unique<ActiveCaptureSession>();
    session->outputPath =
        QDir(*folder).filePath(QStringLiteral("rezuror-system-audio-%1.caf").arg(platform::newUpperUuidString()));
    session->writer = writerFactory_(session->outputPath);
    if (!session->writer)
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(EACCES));
    auto stream = streamFactory([writer = session->writer, callback = onAudioBuffer_](const platform::AudioPCMBuffer& buffer) {
        writer->append(buffer);
        if (callback)
            callback(buffer);
    });
    if (!stream) {
        // The session has no stream yet, so only the writer and whatever was put at its path are
        // cleared away before the builder's error is passed on.
        session->writer.reset();
        (void)platform::removeFileEntry(session->outputPath);
        return std::unexpected(stream.error());
    }
    session->stream = std::move(*stream);
    if (auto started = session->stream->start(); !started) {
        // The stream goes first because its callback appends to the writer; the file is removed
        // last.
        session->stream.reset();
        session->writer.reset();
        (void)platform::removeFileEntry(session->outputPath);
        return started;
    }
    activeSession_ = std::move(session);
    return {};
}

std::expected<std::optional<QUrl>, SystemAudioLookupError> PulseAudioMonitorSystemAudioCapture::stopCapture()
{
    if (!activeSession_)
        return std::nullopt;
    // Moving the session out first leaves the object ready for a new start on every return below,
    // the failing one included.
    const std::unique_ptr<ActiveCaptureSession> session = std::move(activeSession_);
    const auto stopped = session->stream->stop();
    session->stream.reset();
    // The count is read once the stream is stopped and gone, and before the session gives up its
    // hold on the writer.
    const std::int64_t frames = session->writer->capturedFrameCount();
    session->writer.reset();
    if (!stopped) {
        (void)platform::removeFileEntry(session->outputPath);
        // A capture whose stream did not stop properly is given up whole: its file is removed even
        // if frames had been written.
        return std::unexpected(stopped.error());
    }
    if (frames < 1) {
        (void)platform::removeFileEntry(session->outputPath);
        // No value therefore means either that nothing was running or that the capture held no
        // frames, for example when it was stopped before the first block.
        return std::nullopt;
    }
    return QUrl::fromLocalFile(session->outputPath);
}

} // namespace rezuror
