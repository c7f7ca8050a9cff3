#pragma once

namespace rezuror {

enum class DictationRecordingState { idle, recording };

// What the tray menu shows: start or stop, and the icon state.
struct DictationMenuState {
    DictationRecordingState recordingState = DictationRecordingState::idle;
    friend bool operator==(const DictationMenuState&, const DictationMenuState&) = default;
};

} // namespace rezuror
