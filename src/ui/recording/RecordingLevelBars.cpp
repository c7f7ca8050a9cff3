/*
 * Works out how many bars are lit and how tall each stands, without any stored state.
 */
#include "ui/recording/RecordingLevelBars.h"

#include <algorithm>
#include <cmath>

namespace rezuror {

int RecordingLevelBars::activeCount(double level, int barCount)
{
    if (barCount <= 0)
        return 0;
    // A level that is not a number lights the first bar only.
    const double scaled = std::isnan(level) ? 0 : std::ceil(level * barCount);
    // Clamped before the cast, since converting an out-of-range double to int is undefined. Level
    // 0.3 of 12 bars gives 3.6, so 4.
    const int lit = static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(barCount)));
    return std::max(lit, 1);
}

bool RecordingLevelBars::isActive(int bar, double level, int barCount)
{
    return bar < activeCount(level, barCount);
}

double RecordingLevelBars::overlayBarHeight(int bar, double level)
{
    // Bar 5 at level 0.5: 4 + 6 + 0.5 × 14 = 17.
    return 2.0 * ((bar % 4) + 1) + 6 + level * (2.0 * (bar % 3) + 10);
}

double RecordingLevelBars::menuBarHeight(int bar, double level)
{
    // Bar 5 at level 0.5: 6 + 6 + 0.5 × 24 = 24.
    return 6 + 3.0 * ((bar % 4) + 1) + level * (16 + 4.0 * (bar % 3));
}

} // namespace rezuror
