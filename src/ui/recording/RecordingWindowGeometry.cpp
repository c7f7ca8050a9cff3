/*
 * Computes sizes and positions for the recording windows. The live-translation sizes grow in steps
 * derived from the font size, and miniOrigin works in a screen space whose y axis points up.
 */
#include "ui/recording/RecordingWindowGeometry.h"

#include <cmath>

namespace rezuror {

int RecordingWindowGeometry::fontSizeStep(double fontSize)
{
    if (std::isnan(fontSize) || fontSize <= 12)
        return 0;
    if (fontSize > 24)
        return 9;
    // The cast drops the fraction: 15.9 gives 0, 16 gives 1 and 24 gives 9. The max holds sizes
    // between 12 and 15 at 0.
    return static_cast<int>(std::max(fontSize - 15, 0.0));
}

QSizeF RecordingWindowGeometry::liveTranslationMinimumSize(double fontSize)
{
    const int step = fontSizeStep(fontSize);
    // Font size 18 is step 3, so 936 × 518.
    return {900.0 + 12 * step, 500.0 + 6 * step};
}

QSizeF RecordingWindowGeometry::panelSize(RecordingWindowStyle style, RecordingWindowPhase phase,
                                          const RecordingWindowContent& content, double fontSize)
{
    switch (style) {
    case RecordingWindowStyle::classic: {
        if (std::holds_alternative<RecordingWindowContent::Translation>(content.value)) {
            const int step = fontSizeStep(fontSize);
            return {1120.0 + 22 * step, 660.0 + 10 * step};
        }
        if (std::holds_alternative<RecordingWindowContent::Meeting>(content.value))
            return {360, 240};
        return classicDictationSize();
    }
    case RecordingWindowStyle::mini:
        switch (phase) {
        case RecordingWindowPhase::recording:
            return {380, 38};
        case RecordingWindowPhase::transcribing: {
            const auto* dictation = std::get_if<RecordingWindowContent::Dictation>(&content.value);
            const bool hasText =
                dictation && dictation->transcribedText && !dictation->transcribedText->isEmpty();
            // Each width is 8 more than that of a mini notch, 312 or 292, which leaves 4 pixels on
            // either side.
            return hasText ? QSizeF(320, 38) : QSizeF(300, 38);
        }
        case RecordingWindowPhase::ready:
            return {0, 0};
        }
        return {0, 0};
    case RecordingWindowStyle::none:
        return {0, 0};
    }
    return {0, 0};
}

QRectF RecordingWindowGeometry::toScreenRect(const QRectF& windowSystemRect, double flipLine)
{
    // The edge at y + height becomes the new origin. With a flip line of 1080, y = 100 and height
    // 40 give 940, and flipping again gives 1080 - 980 = 100.
    return {windowSystemRect.x(), flipLine - (windowSystemRect.y() + windowSystemRect.height()),
            windowSystemRect.width(), windowSystemRect.height()};
}

QRectF RecordingWindowGeometry::toWindowSystemRect(const QRectF& screenRect, double flipLine)
{
    // The same reflection both ways.
    return toScreenRect(screenRect, flipLine);
}

QPointF RecordingWindowGeometry::miniOrigin(QSizeF panelSize, const QRectF& screenFrame)
{
    // This is the panel's lower left corner. The added 1 puts its top one unit past the screen's:
    // 38 high on a 1080 high screen at 0 gives 1043, and 1043 + 38 = 1081.
    return {screenFrame.center().x() - panelSize.width() / 2,
            screenFrame.y() + screenFrame.height() - panelSize.height() + 1};
}

} // namespace rezuror
