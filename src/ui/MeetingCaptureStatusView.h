#pragma once

#include "meetings/MeetingCaptureStatusSummary.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace rezuror {

class ZanIcon;

// The two capture-source chips of a running meeting, microphone then system: an icon, the
// source's title and its state word ("Off", "Waiting", "Capturing") in the state's colour, on
// a capsule tinted with that colour. The segment counts are not drawn.
class MeetingCaptureStatusView final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingCaptureStatusView(MeetingCaptureStatusSummary summary = {}, QWidget* parent = nullptr);

    const MeetingCaptureStatusSummary& summary() const { return summary_; }
    void setSummary(const MeetingCaptureStatusSummary& summary);

    static QString stateWord(MeetingCaptureSourceState state);
    static QColor stateColor(MeetingCaptureSourceState state);

private:
    class SourceChip;

    MeetingCaptureStatusSummary summary_;
    SourceChip* microphoneChip_ = nullptr;
    SourceChip* systemChip_ = nullptr;
};

} // namespace rezuror
