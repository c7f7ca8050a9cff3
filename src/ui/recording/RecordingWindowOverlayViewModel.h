#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"
#include "dictation/RecordingWindowStyle.h"

#include <QObject>

#include <functional>

namespace rezuror {

// What the presenter writes and the overlay view shows. Every setter announces a change,
// even when the value is the same, so the view redraws from the whole state each time. The
// callbacks are plain fields: the view reads them on its next redraw.
class RecordingWindowOverlayViewModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    RecordingWindowStyle style() const { return style_; }
    RecordingWindowPhase phase() const { return phase_; }
    const RecordingLiveFeedbackState& feedback() const { return feedback_; }
    const RecordingWindowContent& content() const { return content_; }
    double liveTranslationWindowFontSize() const { return liveTranslationWindowFontSize_; }
    bool usesStandardWindowChrome() const { return usesStandardWindowChrome_; }

    void setStyle(RecordingWindowStyle value);
    void setPhase(RecordingWindowPhase value);
    void setFeedback(const RecordingLiveFeedbackState& value);
    void setContent(const RecordingWindowContent& value);
    void setLiveTranslationWindowFontSize(double value);
    void setUsesStandardWindowChrome(bool value);

    std::function<void()> onCloseRequested;
    std::function<void()> onStopRequested;
    std::function<void()> onMeetingWindowToggleRequested;

signals:
    void changed();

private:
    RecordingWindowStyle style_ = RecordingWindowStyle::classic;
    RecordingWindowPhase phase_ = RecordingWindowPhase::ready;
    RecordingLiveFeedbackState feedback_;
    RecordingWindowContent content_ = RecordingWindowContent::dictation(std::nullopt);
    double liveTranslationWindowFontSize_ = 15;
    bool usesStandardWindowChrome_ = false;
};

} // namespace rezuror
