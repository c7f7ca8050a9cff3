#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace rezuror {

// A failure of the sound server while system-audio capture looks things up.
struct CoreAudioSystemAudioCaptureError {
    enum class Kind { osStatus, invalidAudioFormat, unsupported };

    Kind kind = Kind::osStatus;
    std::int32_t status = 0; // for osStatus

    static CoreAudioSystemAudioCaptureError osStatus(std::int32_t status) { return {Kind::osStatus, status}; }
    static CoreAudioSystemAudioCaptureError invalidAudioFormat() { return {Kind::invalidAudioFormat, 0}; }
    static CoreAudioSystemAudioCaptureError unsupported() { return {Kind::unsupported, 0}; }

    bool operator==(const CoreAudioSystemAudioCaptureError&) const = default;
    QString description() const;
};

// The identifier errors of system-audio capture that the process lookup raises. They are
// declared here, below meeting capture, so that audio input does not depend on it; meeting
// capture adds its own cases (no display, screen-recording permission) where it raises them.
struct SystemAudioCaptureError {
    enum class Kind { invalidAppBundleIdentifier, appNotFound };

    Kind kind = Kind::invalidAppBundleIdentifier;
    QString bundleIdentifier; // for appNotFound

    bool operator==(const SystemAudioCaptureError&) const = default;
    QString description() const;
};

using SystemAudioLookupError = std::variant<CoreAudioSystemAudioCaptureError, SystemAudioCaptureError>;

QString descriptionOf(const SystemAudioLookupError& error);

} // namespace rezuror
