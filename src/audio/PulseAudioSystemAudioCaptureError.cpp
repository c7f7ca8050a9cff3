/*
 * Words the two error types of system-audio capture as English sentences. `descriptionOf` accepts
 * either through the variant and forwards to the `description` of the one it holds.
 */
#include "audio/PulseAudioSystemAudioCaptureError.h"

namespace rezuror {

QString PulseAudioSystemAudioCaptureError::description() const
{
    switch (kind) {
    case Kind::osStatus:
        // Status 0 stands for a failure without an error code, as when a pid has no process
        // object, so no number is shown. A status of -5 reads "failed with error -5."
        if (status == 0) {
            return QStringLiteral("System audio capture failed.");
        }
        return QStringLiteral("System audio capture failed with error %1.").arg(status);
    case Kind::invalidAudioFormat:
        return QStringLiteral("System audio stream format unsupported.");
    case Kind::unsupported:
        return QStringLiteral(
            "System audio capture is unavailable: the sound server (PulseAudio or PipeWire) "
            "cannot be reached.");
    }
    // Reached only when `kind` holds a value outside the enumerators.
    return QString();
}

QString SystemAudioCaptureError::description() const
{
    switch (kind) {
    case Kind::invalidAppIdentifier:
        return QStringLiteral("A valid application ID is required for system audio capture.");
    case Kind::appNotFound:
        return QStringLiteral("Couldn't find a running app with the application ID %1.").arg(applicationIdentifier);
    case Kind::noDisplayAvailable:
        return QStringLiteral("No display is available for system audio capture.");
    case Kind::screenRecordingPermissionDenied:
        return QStringLiteral(
            "rezuror cannot reach an output of the sound server to record system audio.");
    }
    return QString();
}

QString descriptionOf(const SystemAudioLookupError& error)
{
    // The generic lambda needs every alternative of the variant to have `description()`; one
    // without it does not compile.
    return std::visit([](const auto& value) { return value.description(); }, error);
}

} // namespace rezuror
