/*
 * Builds system-audio streams for one application or for all of them, recording from the sound
 * server. A request first loads the current processes and the default output, is checked against
 * them, and then goes to the session factory with a filter. The default factory wraps a
 * PulseAudioCaptureStream in a session; the hardware stream itself is created only when capture
 * starts. Samples arrive through a callback that is guarded by a lock and can be exchanged while
 * capture runs.
 */
#include "meetings/PulseAudioMonitorStreamBuilder.h"

#include "meetings/PulseAudioSinkInputSystemAudioCapture.h"
#include "meetings/PulseAudioMonitorStreamSession.h"
#include "platform/audio/SystemAudioStream.h"

#include <mutex>

namespace rezuror {

namespace {

// The identifier stays empty for errors that do not concern a particular application.
SystemAudioCaptureError captureError(SystemAudioCaptureError::Kind kind, QString applicationIdentifier = {})
{
    return SystemAudioCaptureError{kind, std::move(applicationIdentifier)};
}

// The sound server's system-audio stream as a capture stream: its samples go to whichever
// output is registered at the time.
class PulseAudioCaptureStream final : public MonitorStreamControlling {
public:
    PulseAudioCaptureStream(platform::AudioHardware& hardware, SystemAudioContentFilter filter)
        : hardware_(hardware), filter_(std::move(filter)), output_(std::make_shared<Output>())
    {
    }

    // Holds one output at a time: registering another replaces the first. This works before or
    // after capture starts, because the callback is looked up for each buffer.
    std::expected<void, SystemAudioLookupError> addStreamOutput(SystemAudioStreamBuilding::SampleCallback output) override
    {
        std::lock_guard guard(output_->lock);
        output_->callback = std::move(output);
        return {};
    }
    // Delivery holds the same lock while it calls the output, so this waits for a running callback
    // and none starts after it returns. The callback must not add or remove an output itself,
    // since the mutex is not recursive and the thread would block on itself.
    std::expected<void, SystemAudioLookupError> removeStreamOutput() override
    {
        std::lock_guard guard(output_->lock);
        output_->callback = {};
        return {};
    }
    std::expected<void, SystemAudioLookupError> startCapture() override
    {
        platform::SystemAudioTapDescription description;
        // With an identifier, only processes matching that application are included. The lambda
        // keeps its own copy, so the predicate does not depend on this object's lifetime.
        if (const auto app = filter_.applicationIdentifier) {
            description.includes = [app = *app](const platform::AudioProcessObject& process) {
                return PulseAudioSinkInputSystemAudioCapture::processMatches(process, app);
            };
        } else {
            description = PulseAudioSinkInputSystemAudioCapture::allApplicationsButThisOne();
        }
        // The lambda shares ownership of the output and does not capture this, so the lock and
        // callback stay valid for as long as the hardware stream keeps the lambda. Buffers that
        // arrive while no output is registered are dropped.
        stream_ = hardware_.makeSystemAudioStream(std::move(description), [output = output_](const platform::AudioPCMBuffer& buffer) {
            std::lock_guard guard(output->lock);
            if (output->callback)
                output->callback(buffer);
        });
        if (!stream_)
            return std::unexpected(PulseAudioSystemAudioCaptureError::unsupported());
        // A stream that failed to start is released at once, so a later stopCapture finds nothing
        // to stop.
        if (const auto started = stream_->start(); !started) {
            stream_.reset();
            return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(started.error()));
        }
        return {};
    }
    std::expected<void, SystemAudioLookupError> stopCapture() override
    {
        // Stopping before a start, or a second time, does nothing and still succeeds.
        if (stream_) {
            // No sample is delivered once the stream has stopped.
            stream_->stop();
            stream_.reset();
        }
        return {};
    }

private:
    // The lock guards the callback, which is set by the controlling side and read during delivery.
    struct Output {
        std::mutex lock;
        SystemAudioStreamBuilding::SampleCallback callback;
    };
    // Held by reference and not owned, so the hardware must outlive this stream.
    platform::AudioHardware& hardware_;
    const SystemAudioContentFilter filter_;
    const std::shared_ptr<Output> output_;
    std::unique_ptr<platform::SystemAudioStream> stream_;
};

} // namespace

// An empty loader or factory is replaced by one that works on the given hardware; passing them in
// swaps out the sound server. Both defaults capture the hardware by reference, so it must outlive
// the builder.
PulseAudioMonitorStreamBuilder::PulseAudioMonitorStreamBuilder(platform::AudioHardware& hardware,
                                                                                   ContentLoader loadShareableContent,
                                                                                   StreamSessionFactory streamSessionFactory)
    : loadShareableContent_(loadShareableContent
                                ? std::move(loadShareableContent)
                                : ContentLoader([&hardware]() -> std::expected<SystemAudioShareableContent, SystemAudioLookupError> {
                                      SystemAudioShareableContent content;
                                      const auto processes = hardware.processObjects();
                                      // A failed process listing fails the whole load, whereas a
                                      // missing default output only leaves the displays empty and
                                      // is reported later by the stream functions.
                                      if (!processes)
                                          return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(processes.error()));
                                      content.applications = *processes;
                                      // No default output is no display: nothing to record from.
                                      if (const auto output = hardware.defaultSystemOutputDevice())
                                          content.displays.push_back(*output);
                                      return content;
                                  })),
      streamSessionFactory_(streamSessionFactory
                                ? std::move(streamSessionFactory)
                                : StreamSessionFactory([&hardware](const SystemAudioContentFilter& filter, SampleCallback onSample) {
                                      return std::make_unique<PulseAudioMonitorStreamSession>(
                                          std::make_unique<PulseAudioCaptureStream>(hardware, filter), std::move(onSample));
                                  }))
{
}

// The checks go from the identifier to the loaded content, then the output, then the application,
// and the first failure is returned. The factory is called only after all of them pass.
std::expected<std::unique_ptr<SystemAudioStreamControlling>, SystemAudioLookupError>
PulseAudioMonitorStreamBuilder::makeStream(const QString& appIdentifier, SampleCallback onAudioSampleBuffer)
{
    // The trimmed text is used from here on for the match, the error and the filter, so " player "
    // is looked up as "player". Text made only of spaces is rejected before anything is loaded.
    const QString wanted = appIdentifier.trimmed();
    if (wanted.isEmpty())
        return std::unexpected(captureError(SystemAudioCaptureError::Kind::invalidAppIdentifier));
    const auto content = loadShareableContent_();
    if (!content)
        return std::unexpected(content.error());
    // Also guards the front() call below, which needs at least one element.
    if (content->displays.empty())
        return std::unexpected(captureError(SystemAudioCaptureError::Kind::noDisplayAvailable));
    const bool running = std::any_of(content->applications.begin(), content->applications.end(),
                                     [&](const platform::AudioProcessObject& process) {
                                         return PulseAudioSinkInputSystemAudioCapture::processMatches(process, wanted);
                                     });
    // The application has to be among the processes loaded just now; one that appears later needs
    // a new request.
    if (!running)
        return std::unexpected(captureError(SystemAudioCaptureError::Kind::appNotFound, wanted));
    return streamSessionFactory_(SystemAudioContentFilter{content->displays.front(), wanted}, std::move(onAudioSampleBuffer));
}

// Skips the identifier and process checks, so it succeeds even when no application is listed, as
// long as there is an output.
std::expected<std::unique_ptr<SystemAudioStreamControlling>, SystemAudioLookupError>
PulseAudioMonitorStreamBuilder::makeAllAppsStream(SampleCallback onAudioSampleBuffer)
{
    const auto content = loadShareableContent_();
    if (!content)
        return std::unexpected(content.error());
    if (content->displays.empty())
        return std::unexpected(captureError(SystemAudioCaptureError::Kind::noDisplayAvailable));
    // The missing identifier is what makes startCapture choose the description covering all
    // applications but this one.
    return streamSessionFactory_(SystemAudioContentFilter{content->displays.front(), std::nullopt},
                                 std::move(onAudioSampleBuffer));
}

} // namespace rezuror
