#pragma once

namespace rezuror {

// Seconds of silence in a recording session before the user is asked whether to stop; 0
// switches the prompt off.
struct SessionSilencePromptSettings {
    int sessionSilencePromptSeconds = 600;

    bool operator==(const SessionSilencePromptSettings&) const = default;
};

} // namespace rezuror
