#pragma once

#include "dictation/RecordingWindowContent.h"
#include "dictation/RecordingWindowStyle.h"

#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace rezuror {

// Sizes and places of the floating recording window, and the conversion between the
// anchors' bottom-left screen coordinates and the window system's top-left ones.
class RecordingWindowGeometry {
public:
    RecordingWindowGeometry() = delete;

    static constexpr double edgeInset = 28;

    // The live-translation window grows one step per point above 15: 0 up to 15 (and for
    // anything ≤ 12), 9 from 24 on.
    static int fontSizeStep(double fontSize);
    // The panel for a presentation; 0 × 0 for the states that hide it.
    static QSizeF panelSize(RecordingWindowStyle style, RecordingWindowPhase phase,
                            const RecordingWindowContent& content, double fontSize);
    static QSizeF liveTranslationMinimumSize(double fontSize);
    static QSizeF classicDictationSize() { return {700, 286}; }
    static QSizeF miniResultSize() { return {340, 38}; }

    // A rectangle of the window system (origin top-left, y down) in screen coordinates
    // (origin bottom-left, y up), and back. `flipLine` is the window system's y of the
    // primary screen's bottom edge, the line both systems agree on.
    static QRectF toScreenRect(const QRectF& windowSystemRect, double flipLine);
    static QRectF toWindowSystemRect(const QRectF& screenRect, double flipLine);

    // The mini window's origin in screen coordinates: centred at the top of the full screen
    // frame, its top edge one point above the screen's.
    static QPointF miniOrigin(QSizeF panelSize, const QRectF& screenFrame);
};

} // namespace rezuror
