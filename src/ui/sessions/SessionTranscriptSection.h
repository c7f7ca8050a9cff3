#pragma once

#include "sessions/SessionRecordingDetail.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace rezuror {

class SessionsPanel;
class SessionsSegmentedPicker;

// The transcript of an expanded meeting: "Copy Transcript", the view picker (chronological
// or by speaker) and the source picker, and the rows of the segments that pass the source,
// in a box 90 to 220 high; the stored transcript as one text when no segment passes.
class SessionTranscriptSection final : public QWidget {
    Q_OBJECT
public:
    SessionTranscriptSection(SessionsPanel& panel, const QUuid& sessionID, QWidget* parent = nullptr);

    void refresh(const SessionRecordingDetail& detail);

private:
    void rebuildTranscript(const SessionRecordingDetail& detail);

    SessionsPanel& panel_;
    QUuid sessionID_;
    std::optional<SessionRecordingDetail> detail_;
    SessionsSegmentedPicker* viewMode_ = nullptr;
    SessionsSegmentedPicker* sourceFilter_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* shown_ = nullptr;
    // What the shown transcript was built from, to rebuild it only when that changes.
    std::optional<std::tuple<SessionRecordingDetail, int, int>> shownFrom_;
};

} // namespace rezuror
