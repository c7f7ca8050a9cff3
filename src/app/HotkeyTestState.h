#pragma once

namespace rezuror {

// The shortcut test offered by the settings: waiting for a press, then success or time-out.
enum class HotkeyTestState {
    idle,
    waiting,
    success,
    timedOut,
};

} // namespace rezuror
