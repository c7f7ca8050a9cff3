#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace rezuror {

class CloseCircleButton;
class Dot;

// The compact meeting card: header with the elapsed time and the meeting-window button,
// then the last eight segments with speaker labels and source badges.
class ClassicMeetingRecordingWindowView : public QWidget {
    Q_OBJECT
public:
    struct State {
        RecordingWindowPhase phase = RecordingWindowPhase::ready;
        RecordingLiveFeedbackState feedback;
        std::vector<TranscriptSegment> segments;
    };

    explicit ClassicMeetingRecordingWindowView(QWidget* parent = nullptr);
    void setState(const State& state, std::function<void()> onMeetingWindowToggleRequested,
                  std::function<void()> onCloseRequested);

    // The rows now shown, for the views' own tests: "label|badge|text".
    QStringList shownRows() const;
    bool isWindowButtonShown() const;
    bool isCloseButtonShown() const { return isHovering_; }
    QRect cardGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildContent();
    void layoutCard();
    void setHovering(bool hovering);

    State state_;
    std::function<void()> onMeetingWindowToggleRequested_;
    std::function<void()> onCloseRequested_;
    bool isHovering_ = false;

    QWidget* card_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QWidget* windowButton_ = nullptr;
    QVBoxLayout* contentHost_ = nullptr;
    QWidget* content_ = nullptr;
    QStringList shownRows_;
    CloseCircleButton* closeButton_ = nullptr;
};

} // namespace rezuror
