#pragma once

#include <QFont>
#include <QMargins>
#include <QSize>

namespace rezuror {

// The recording windows' fonts. Sizes are given in the windows' own measure, pixels on a
// desktop whose font is the toolkit's default 9 points at 96 dots per inch (12 pixels), the
// desktop their layouts were measured on; the fonts are the desktop's own families at those
// sizes times `scale`, so that a larger desktop font sets the windows larger too.
class RecordingWindowFonts {
public:
    RecordingWindowFonts() = delete;
    static QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospaced(double pixelSize, QFont::Weight weight = QFont::Normal);

    // The desktop's font against the one the windows were measured with: 1 on that desktop,
    // 1.25 on one whose font is a quarter larger. The windows' sizes are multiplied by it.
    static double scale();
    // A length of the windows' own measure (a margin, a gap, a fixed element's side) on this
    // desktop: `designPixels` times `scale`, at least 1 for a length that is not 0.
    static int length(int designPixels);
    static QMargins margins(int left, int top, int right, int bottom);
    static QSize size(int width, int height);
};

} // namespace rezuror
