#pragma once

#include <QFont>

namespace rezuror {

// The recording windows' fonts. Sizes are in pixels (the windows' points), so that every
// layout constant holds whatever the desktop's point size is. The families are DejaVu Sans
// and DejaVu Sans Mono, which the program depends on, so that the measured constants are
// the same on every machine.
class RecordingWindowFonts {
public:
    RecordingWindowFonts() = delete;
    static QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospaced(double pixelSize, QFont::Weight weight = QFont::Normal);
};

} // namespace rezuror
