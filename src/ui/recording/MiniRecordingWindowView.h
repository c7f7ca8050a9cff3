#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"
#include "ui/recording/RecordingWindowTextRules.h"

#include <QWidget>

#include <optional>
#include <utility>

class QLabel;

namespace rezuror {

class OverlayWaveformBarsView;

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
    void refill(const std::optional<QString>& peek);

    State state_;
    // The notch is made anew only when its look changes (or the live text comes or goes);
    // while it holds, the clock, the live text, the level and the word count are refilled.
    std::optional<std::pair<MiniRecordingWindowPresentation::Look, bool>> shownShape_;
    QWidget* notch_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* live_ = nullptr;
    QLabel* words_ = nullptr;
    OverlayWaveformBarsView* bars_ = nullptr;
    // The notch's texts in order, as a screen reader reads them.
    QList<QLabel*> texts_;
    QStringList shownTexts_;
};

} // namespace rezuror
