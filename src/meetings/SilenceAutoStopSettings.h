#pragma once

namespace rezuror {

// Seconds of silence that end a capture; 0 switches the auto-stop off.
struct SilenceAutoStopSettings {
    int dictationSilenceAutoStopSeconds = 30;
    int notesSilenceAutoStopSeconds = 120;

    bool operator==(const SilenceAutoStopSettings&) const = default;
};

} // namespace rezuror
