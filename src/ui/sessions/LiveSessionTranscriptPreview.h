#pragma once

#include "meetings/TranscriptSegment.h"

#include <QScrollArea>

#include <vector>

class QVBoxLayout;
class QVariantAnimation;

namespace rezuror {

// The live transcript of a recording session: one text row per segment, scrolled to the
// newest row when it appears, when the rows change while following, when following is
// turned on, and at every jump request. Scrolling by hand never turns following off.
class LiveSessionTranscriptPreview final : public QScrollArea {
    Q_OBJECT
public:
    LiveSessionTranscriptPreview(std::vector<TranscriptSegment> segments, bool followsLatest, int jumpToken,
                                 QWidget* parent = nullptr);

    void setSegments(const std::vector<TranscriptSegment>& segments);
    void setFollowsLatest(bool follows);
    void setJumpToken(int token);
    bool followsLatest() const { return followsLatest_; }
    // Scrolls so that the last row sits at the bottom edge (at once under reduced motion).
    void scrollToLatest();
    // The scroll position the last request aims at (for callers that check where it went).
    int scrollTarget() const { return scrollTarget_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();

    std::vector<TranscriptSegment> segments_;
    bool followsLatest_ = true;
    int jumpToken_ = 0;
    bool reduceMotion_ = false;
    bool hasAppeared_ = false;
    int scrollTarget_ = 0;
    QVBoxLayout* rows_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace rezuror
