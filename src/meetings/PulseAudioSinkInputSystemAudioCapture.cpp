/*
 * Captures the playback streams picked by a filter into a file and passes the same buffers on to
 * the buffer callback. A start for one application first checks that a matching process is listed;
 * a start for all applications filters by process number and makes no such check. Both hand their
 * description to the private startCapture, which sets up path, writer and stream and keeps them as
 * the active session once the stream runs. stopCapture takes that session apart; a repeated start
 * and the destructor go through it too and remove the file it returns.
 */
#include "meetings/PulseAudioSinkInputSystemAudioCapture.h"

#include "meetings/SystemAudioCaptureBufferWriter.h"
#include "platform/audio/SystemAudioStream.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"
#include "platform/workspace/LinuxApplicationIdentifiers.h"

#include <QDir>

#include <unistd.h>

namespace rezuror {

// One running capture. The writer is shared with the stream's sample callback, so it stays alive
// while that callback can still append to it.
struct PulseAudioSinkInputSystemAudioCapture::ActiveCaptureSession {
    std::unique_ptr<platform::SystemAudioStream> stream;
    std::shared_ptr<SystemAudioBufferWriting> writer;
    QString outputPath;
};

PulseAudioSinkInputSystemAudioCapture::PulseAudioSinkInputSystemAudioCapture(
    platform::AudioHardware& hardware, DirectoryProvider temporaryDirectory,
    SystemAudioBufferWriterFactory writerFactory)
    : hardware_(hardware), temporaryDirectory_(std::move(temporaryDirectory)),
      writerFactory_(writerFactory ? std::move(writerFactory) : [](const QString& path) {
          return std::unique_ptr<SystemAudioBufferWriting>(
              std::make_unique<SystemAudioCaptureBufferWriter>(path));
      })
{
}

PulseAudioSinkInputSystemAudioCapture::~PulseAudioSinkInputSystemAudioCapture()
{
    // A capture nobody took over leaves nothing behind.
    if (auto stopped = stopCapture(); stopped && *stopped) {
        (void)platform::removeFileEntry((*stopped)->toLocalFile());
    }
}

void PulseAudioSinkInputSystemAudioCapture::setOnAudioBuffer(BufferCallback callback)
{
    // The running stream holds its own copy of the callback, taken at start, so a new one is heard
    // from the next capture on.
    onAudioBuffer_ = std::move(callback);
}

bool PulseAudioSinkInputSystemAudioCapture::processMatches(
    const platform::AudioProcessObject& process, const QString& applicationIdentifier)
{
    for (const QString& name : process.applicationIdentifiers) {
        // An empty name says nothing about the application, so it is passed over before either
        // comparison.
        if (name.isEmpty()) {
            continue;
        }
        if (name.compare(applicationIdentifier, Qt::CaseInsensitive) == 0) {
            return true;
        }
        // A name that does not match directly is looked up in the desktop table, and the
        // identifier found there is compared as well. Both comparisons ignore case, so "Player"
        // matches "player", but a mere part such as "play" does not.
        const auto mapped = platform::wellKnownDesktopId(name);
        if (mapped && mapped->compare(applicationIdentifier, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

std::expected<void, SystemAudioLookupError>
PulseAudioSinkInputSystemAudioCapture::startCapture(const QString& appIdentifier)
{
    // Blanks at the ends are dropped here once, and the trimmed text serves the check, the error
    // and the filter alike.
    const QString wanted = appIdentifier.trimmed();
    if (wanted.isEmpty()) {
        return std::unexpected(
            SystemAudioCaptureError{SystemAudioCaptureError::Kind::invalidAppIdentifier, {}});
    }
    const auto processes = hardware_.processObjects();
    if (!processes) {
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(processes.error()));
    }
    // The same test as in the filter below, so an application accepted here is also one whose
    // streams the filter takes. Without a match the start ends before any running capture is
    // touched.
    const bool running = std::any_of(
        processes->begin(), processes->end(),
        [&](const platform::AudioProcessObject& p) { return processMatches(p, wanted); });
    if (!running) {
        return std::unexpected(
            SystemAudioCaptureError{SystemAudioCaptureError::Kind::appNotFound, wanted});
    }
    platform::SystemAudioTapDescription description;
    // The identifier is copied into the filter because the description is handed on to the stream
    // and may outlive this call.
    description.includes = [wanted](const platform::AudioProcessObject& process) {
        return processMatches(process, wanted);
    };
    return startCapture(std::move(description));
}

std::expected<void, SystemAudioLookupError>
PulseAudioSinkInputSystemAudioCapture::startCaptureAllApps()
{
    return startCapture(allApplicationsButThisOne());
}

platform::SystemAudioTapDescription
PulseAudioSinkInputSystemAudioCapture::allApplicationsButThisOne()
{
    // Not the default output's monitor: that holds this program's own sound and misses an
    // application that plays to another output.
    const std::int32_t ownProcess = static_cast<std::int32_t>(::getpid());
    platform::SystemAudioTapDescription description;
    description.includes = [ownProcess](const platform::AudioProcessObject& process) {
        // With an own process number of 4200, a stream of process 4200 is left out and one of
        // process 4201 is taken.
        return process.pid != ownProcess;
    };
    // The chunks and their transcript's times rest on audio that runs on as the meeting does.
    description.keepsTime = true;
    return description;
}

std::expected<void, SystemAudioLookupError>
PulseAudioSinkInputSystemAudioCapture::startCapture(platform::SystemAudioTapDescription description)
{
    if (activeSession_) {
        // The old capture is ended before the new folder is asked for, so if a later step fails,
        // no capture is running afterwards.
        auto previous = stopCapture();
        if (!previous) {
            return std::unexpected(previous.error());
        }
        // The earlier capture's file is nobody's: the caller asked for a new one.
        if (*previous) {
            (void)platform::removeFileEntry((*previous)->toLocalFile());
        }
    }
    const auto folder = temporaryDirectory_();
    if (!folder) {
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(EACCES));
    }
    auto session = std::make_unique<ActiveCaptureSession>();
    // The new identifier in the name gives each capture a path of its own, so a file already
    // handed to a caller is not overwritten by the next start.
    session->outputPath = QDir(*folder).filePath(
        QStringLiteral("rezuror-system-audio-%1.caf").arg(platform::newUpperUuidString()));
    session->writer = writerFactory_(session->outputPath);
    session->stream = hardware_.makeSystemAudioStream(
        std::move(description), [writer = session->writer, callback = onAudioBuffer_](
                                    const platform::AudioPCMBuffer& buffer) {
            // The file gets the block before the callback does, and the callback may be empty.
            writer->append(buffer);
            if (callback) {
                callback(buffer);
            }
        });
    if (!session->stream) {
        (void)platform::removeFileEntry(session->outputPath);
        return std::unexpected(PulseAudioSystemAudioCaptureError::unsupported());
    }
    if (const auto started = session->stream->start(); !started) {
        // Stream before writer, as in stopCapture: the source of the blocks goes before the place
        // they are written to.
        session->stream.reset();
        session->writer.reset();
        (void)platform::removeFileEntry(session->outputPath);
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(started.error()));
    }
    // Only a started session is stored; the earlier returns leave activeSession_ empty.
    activeSession_ = std::move(session);
    return {};
}

std::expected<std::optional<QUrl>, SystemAudioLookupError>
PulseAudioSinkInputSystemAudioCapture::stopCapture()
{
    if (!activeSession_) {
        return std::nullopt;
    }
    const std::unique_ptr<ActiveCaptureSession> session = std::move(activeSession_);
    // After stop no block is written any more; the file closes with the writer.
    session->stream->stop();
    session->stream.reset();
    // Read after the stream has gone, so the count is final, and before the session's hold on the
    // writer is released.
    const std::int64_t frames = session->writer->capturedFrameCount();
    session->writer.reset();
    if (frames < 1) {
        (void)platform::removeFileEntry(session->outputPath);
        // A capture without a single frame gives the same answer as no capture at all, and its
        // file is removed.
        return std::nullopt;
    }
    return QUrl::fromLocalFile(session->outputPath);
}

} // namespace rezuror
