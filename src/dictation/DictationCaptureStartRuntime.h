#pragma once

#include "delivery/ForegroundAppContextProviding.h"
#include "dictation/ActiveCaptureKind.h"
#include "dictation/CaptureStartFailure.h"
#include "dictation/DictationTriggerContext.h"
#include "dictation/DictationV2StartSnapshot.h"
#include "dictation/RequestContext.h"

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

class DictationMenuController;

// The controller's start of a capture after the checks of the press: the microphone's
// permission and route, the utterance set up with what the press captured, the session
// recorder's start and the cleanup of a start that failed. It works on the controller's
// state and publishes through it; the controller owns it and alone calls it, on the GUI
// thread.
class DictationCaptureStartRuntime {
public:
    explicit DictationCaptureStartRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    // The start task of a press: the pre-start checks, then the core start with what was
    // captured at the press.
    void runStartTask(ActiveCaptureKind kind, bool requiresHotkeyPressed,
                      const DictationV2StartSnapshot& shadowStartSnapshot,
                      const DictationTriggerContext& triggerContext);
    DictationTriggerContext
    captureDictationTriggerContext(ActiveCaptureKind kind,
                                   const DictationV2StartSnapshot& shadowStartSnapshot) const;
    // The checks every start runs before the core start; `proceed` runs only when they pass
    // (possibly later, after the permission answer).
    void runPreStartChecks(ActiveCaptureKind kind, std::function<void()> proceed);
    void continuePreStartChecksAfterPermission(const std::function<void()>& proceed);
    void setUpUtterance(ActiveCaptureKind kind, const DictationV2StartSnapshot& shadowStartSnapshot,
                        const std::optional<DictationTriggerContext>& triggerContext);
    void startSessionRecording();
    // What the running utterance's request carries as context (the application in front, its
    // selection, the writing style), read once its recording runs.
    void readRequestContextOfActiveUtterance();
    void runFailedStartCleanup(const QString& message, CaptureStartFailureCause cause);
    std::optional<QString> currentForegroundAppIdentifier() const;
    ForegroundAppWindow currentForegroundAppWindow() const;
    RequestContext currentRequestContextIfEnabled() const;
    bool canStartDictationWhenModelIsReady();
    void presentMicrophoneBlockedAlert();
    void presentSoundServerUnavailableFailure();

private:
    DictationMenuController& controller_;
};

} // namespace rezuror
