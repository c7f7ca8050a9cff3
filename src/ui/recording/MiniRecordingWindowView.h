#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"
#include "ui/recording/RecordingWindowTextRules.h"

#include <QWidget>

namespace rezuror {

// The near-black notch that hangs from the top edge of the screen: a hint while ready,
// the clock with the live text or the level bars while recording, then "Pasted" with the
// word count or "Transcribing". It has no controls.
class MiniRecordingWindowView : public QWidget {
    Q_OBJECT
public:
    struct State {
        RecordingWindowPhase phase = RecordingWindowPhase::ready;
        RecordingLiveFeedbackState feedback;
        RecordingWindowContent content;
    };

    explicit MiniRecordingWindowView(QWidget* parent = nullptr);
    void setState(const State& state);
    MiniRecordingWindowPresentation::Look look() const;
    // The notch's size for the current look.
    QSize notchSize() const;
    // The texts the notch shows, in order.
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    State state_;
    QWidget* notch_ = nullptr;
    QStringList shownTexts_;
};

} // namespace rezuror
