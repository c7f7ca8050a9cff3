/*
 * Stores each value before emitting changed, so a directly connected listener that reads the model
 * back sees the new one. Setting several properties in a row gives one redraw per setter, and
 * listeners see the mixed states in between.
 */
#include "ui/recording/RecordingWindowOverlayViewModel.h"

namespace rezuror {

void RecordingWindowOverlayViewModel::setStyle(RecordingWindowStyle value)
{
    style_ = value;
    emit changed();
}

void RecordingWindowOverlayViewModel::setPhase(RecordingWindowPhase value)
{
    phase_ = value;
    emit changed();
}

void RecordingWindowOverlayViewModel::setFeedback(const RecordingLiveFeedbackState& value)
{
    feedback_ = value;
    emit changed();
}

void RecordingWindowOverlayViewModel::setContent(const RecordingWindowContent& value)
{
    content_ = value;
    emit changed();
}

void RecordingWindowOverlayViewModel::setLiveTranslationWindowFontSize(double value)
{
    liveTranslationWindowFontSize_ = value;
    emit changed();
}

void RecordingWindowOverlayViewModel::setUsesStandardWindowChrome(bool value)
{
    usesStandardWindowChrome_ = value;
    emit changed();
}

} // namespace rezuror
