#pragma once

namespace rezuror {

// The level bars the recording views draw: how many are lit for a level, and how tall
// each one stands. Bar n is counted from 0; the first bar is always lit.
class RecordingLevelBars {
public:
    RecordingLevelBars() = delete;

    // ceil(level × count), but at least 1 (0 for a count of 0 or less).
    static int activeCount(double level, int barCount);
    static bool isActive(int bar, double level, int barCount);

    // The bars of the mini and classic windows: 2 × ((n mod 4) + 1) + 6 + level × (2 × (n mod 3) +
    // 10).
    static double overlayBarHeight(int bar, double level);
    // The bars of the tray menu's block: 6 + 3 × ((n mod 4) + 1) + level × (16 + 4 × (n mod 3)).
    static double menuBarHeight(int bar, double level);
};

} // namespace rezuror
