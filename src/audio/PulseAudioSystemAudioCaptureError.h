#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace rezuror {

// A failure of the sound server while system-audio capture looks things up.
struct PulseAudioSystemAudioCaptureError {
    enum class Kind { osStatus, invalidAudioFormat, unsupported };

    Kind kind = Kind::osStatus;
    std::int32_t status = 0; // for osStatus

    static PulseAudioSystemAudioCaptureError osStatus(std::int32_t status) { return {Kind::osStatus, status}; }
    static PulseAudioSystemAudioCaptureError invalidAudioFormat() { return {Kind::invalidAudioFormat, 0}; }
    static PulseAudioSystemAudioCaptureError unsupported() { return {Kind::unsupported, 0}; }

    bool operator==(const PulseAudioSystemAudioCaptureError&) const = default;
    QString description() const;
};

// The errors of system-audio capture: the identifier errors of the process lookup, and the
// no-output and permission errors of the stream-built capture. Declared here, below meeting
// capture, so that audio input does not depend on it.
struct SystemAudioCaptureError {
    enum class Kind { invalidAppIdentifier, appNotFound, noDisplayAvailable, screenRecordingPermissionDenied };

    Kind kind = Kind::invalidAppIdentifier;
    QString applicationIdentifier; // for appNotFound

    bool operator==(const SystemAudioCaptureError&) const = default;
    QString description() const;
};

using SystemAudioLookupError = std::variant<PulseAudioSystemAudioCaptureError, SystemAudioCaptureError>;

QString descriptionOf(const SystemAudioLookupError& error);

} // namespace rezuror
