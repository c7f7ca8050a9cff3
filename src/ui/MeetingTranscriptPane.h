#pragma once

#include "meetings/MeetingTranscriptSourceFilter.h"
#include "meetings/TranscriptSegment.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace rezuror {

// The meeting window's left pane: the live transcript under a source filter, a "Follow live"
// switch that keeps the newest row in view, and "Jump to latest" while following is off.
// The filter, the switch and the jump token are the window's view state: they live as long
// as the pane. Rows are made once per segment and kept while the segment is shown.
class MeetingTranscriptPane final : public QWidget {
    Q_OBJECT
public:
    using SegmentsSource = std::function<const std::vector<TranscriptSegment>&()>;

    // `segments` gives the session's whole live transcript at every render.
    MeetingTranscriptPane(SegmentsSource segments, bool reduceMotion, QWidget* parent = nullptr);
    ~MeetingTranscriptPane() override;

    // Shows the transcript as it is now. The first render never scrolls.
    void render();

    MeetingTranscriptSourceFilter selectedTranscriptFilter() const
    {
        return selectedTranscriptFilter_;
    }
    bool followsTranscript() const { return followsTranscript_; }
    int transcriptJumpToken() const { return transcriptJumpToken_; }
    void setSelectedTranscriptFilter(MeetingTranscriptSourceFilter filter);
    void setFollowsTranscript(bool follows);
    // "Jump to latest": scrolls to the newest shown row; following stays as it is.
    void jumpToLatest();

    // "0:05", "12:34", "1:00:00": whole seconds, negative as 0.
    static QString formattedOffset(double offsetSeconds);
    // "You" for the microphone; "Speaker N", "Unknown speaker" or the trimmed id (cut at 18
    // characters with "...") for the system audio.
    static QString speakerLabel(const TranscriptSegment& segment);

    // What the pane shows, for tests.
    QScrollArea* transcriptScrollArea() const { return scrollArea_; }
    QWidget* rowFor(const QUuid& segmentID) const;
    std::vector<QUuid> shownRowIDs() const;
    bool isEmptyStateShown() const;
    QString emptyStateTitle() const;
    QString emptyStateMessage() const;
    QString displayedCountText() const;
    bool isJumpToLatestShown() const;

private:
    class Row;

    void applyDisplaySummary(const MeetingTranscriptSourceFilterDisplaySummary& summary);
    void syncRows(const std::vector<TranscriptSegment>& segments);
    void scrollToNewest();
    void applyPendingScroll(bool animated);
    void refreshJumpButton();

    SegmentsSource segments_;
    bool reduceMotion_ = false;
    MeetingTranscriptSourceFilter selectedTranscriptFilter_ = MeetingTranscriptSourceFilter::all;
    bool followsTranscript_ = true;
    int transcriptJumpToken_ = 0;
    bool hasRendered_ = false;
    std::optional<QUuid> latestDisplayedSegmentID_;

    QLabel* count_ = nullptr;
    std::vector<QAbstractButton*> filterButtons_;
    QAbstractButton* followSwitch_ = nullptr;
    QPushButton* jumpToLatest_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyMessage_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<Row*> rows_;
    QHash<QUuid, Row*> rowsByID_;

    // A scroll to the newest row is re-applied while the rows settle their heights (the
    // list's range grows after the request), for a short while after it was asked for.
    std::optional<QUuid> pendingScrollTarget_;
    QElapsedTimer pendingScrollAge_;
    QPointer<QPropertyAnimation> scrollAnimation_;
};

} // namespace rezuror
