#pragma once

#include "dictation/CaptureStartFailure.h"

#include <QString>

#include <expected>
#include <optional>

namespace rezuror {

// The meeting side of a start. Session mode records a meeting instead of a dictation, and
// the tray's manual meeting start goes through meeting detection; meeting capture provides
// both.
class MeetingRecordingStarting {
public:
    virtual ~MeetingRecordingStarting() = default;
    // Starts recording a session on the microphone. The failure says what went wrong; an
    // empty message makes the controller say "Couldn't start session recording.".
    virtual std::expected<void, CaptureStartFailure>
    startSessionRecording(const std::optional<QString>& microphoneInputDeviceID) = 0;
    // The manual meeting start: switches to session mode when needed and starts the
    // recording through the controller's own start.
    virtual void startSessionRecordingFromMeetingDetection(bool shouldPresentAutoStartNotification) = 0;
};

// For builds without meeting capture: no session recording can start.
class NoOpMeetingRecordingStarter final : public MeetingRecordingStarting {
public:
    std::expected<void, CaptureStartFailure>
    startSessionRecording(const std::optional<QString>&) override
    {
        return std::unexpected(CaptureStartFailure{});
    }
    void startSessionRecordingFromMeetingDetection(bool) override {}
};

} // namespace rezuror
