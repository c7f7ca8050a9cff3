#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"
#include "dictation/RecordingWindowStyle.h"

#include <QString>

#include <functional>

namespace rezuror {

// The floating recording window as the controller drives it. The controller decides what is
// shown; the presenter only shows it. Every call is made on the GUI thread, and the
// callbacks are called there too.
class RecordingWindowPresenting {
public:
    virtual ~RecordingWindowPresenting() = default;

    // Shows the window, or updates it when it is already shown. Bursts of calls may be
    // merged: the newest state is what appears.
    virtual void present(RecordingWindowStyle style, RecordingWindowPhase phase,
                         const RecordingLiveFeedbackState& feedback,
                         const RecordingWindowContent& content) = 0;
    virtual void hide() = 0;
    // The final text of a dictation, in the window of the given style, with the sentence that
    // says the way it took (empty when there is none to say).
    virtual void showTranscriptionResult(const QString& text, const QString& deliveryWay,
                                         RecordingWindowStyle style) = 0;
    // The live-translation window's text size in points (clamped to 12…24).
    virtual void setLiveTranslationWindowFontSize(double size) = 0;
    // Whether a window is really on screen now (what decides whether Escape is taken from
    // the other applications once the recording has ended). A presentation is applied on
    // the next turn of the event loop, so this follows `present` and `hide` with that delay;
    // the visibility callback tells when it changes.
    virtual bool isVisible() const = 0;

    // The window's controls; set once by the controller.
    virtual void setOnCloseRequested(std::function<void()> callback) = 0;
    virtual void setOnStopRequested(std::function<void()> callback) = 0;
    virtual void setOnMeetingWindowToggleRequested(std::function<void()> callback) = 0;
    // Called with the new state each time the window appears on or leaves the screen.
    virtual void setOnVisibilityChanged(std::function<void(bool isVisible)> callback) = 0;
};

} // namespace rezuror
