#pragma once

#include "audio/RecordingLiveFeedbackState.h"

#include <QWidget>

class QLabel;

namespace rezuror {

class OverlayWaveformBarsView;

// The tray menu's recording block: "Recording 01:15" beside a red waveform, and a row of
// level bars below that is announced as "Microphone level" with the level in percent.
class LiveRecordingFeedbackView : public QWidget {
    Q_OBJECT
public:
    LiveRecordingFeedbackView(const RecordingLiveFeedbackState& feedback, int barCount,
                              QWidget* parent = nullptr);
    void setFeedback(const RecordingLiveFeedbackState& feedback);
    QString clockText() const;
    OverlayWaveformBarsView* levelBars() const { return bars_; }

private:
    QLabel* clock_ = nullptr;
    OverlayWaveformBarsView* bars_ = nullptr;
};

} // namespace rezuror
