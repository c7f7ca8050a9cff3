/*
 * Answers microphone permission questions from the sound server's availability. Both the status
 * and the request go through the same mapping, so they agree for a given state, and each asks the
 * hardware afresh because nothing is cached.
 */
#include "audio/SystemMicrophonePermissionController.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace rezuror {

MicrophonePermissionControlling::~MicrophonePermissionControlling() = default;

SystemMicrophonePermissionController::SystemMicrophonePermissionController(platform::AudioHardware& hardware)
    : hardware_(hardware)
{
}

MicrophonePermissionStatus SystemMicrophonePermissionController::statusFor(platform::AudioCaptureAvailability availability)
{
    switch (availability) {
    case platform::AudioCaptureAvailability::available:
        return MicrophonePermissionStatus::authorized;
    case platform::AudioCaptureAvailability::accessDenied:
        return MicrophonePermissionStatus::denied;
    case platform::AudioCaptureAvailability::unavailable:
        return MicrophonePermissionStatus::restricted;
    }
    // Reached only by a value outside the enumerators, which then counts as not usable.
    return MicrophonePermissionStatus::restricted;
}

MicrophonePermissionStatus SystemMicrophonePermissionController::currentStatus()
{
    return statusFor(hardware_.captureAvailability());
}

void SystemMicrophonePermissionController::requestAccess(std::function<void(bool)> completion)
{
    // Read before posting, so the completion gets the state at the time of the request, even if it
    // changes before the event loop delivers the answer.
    const bool granted = currentStatus() == MicrophonePermissionStatus::authorized;
    // Answered on a later turn of the GUI thread, as an asynchronous prompt would be.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion), granted] { completion(granted); },
        Qt::QueuedConnection);
}

} // namespace rezuror
