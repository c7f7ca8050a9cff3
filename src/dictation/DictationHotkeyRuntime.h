#pragma once

#include "dictation/ActiveCaptureKind.h"

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace rezuror {

class DictationMenuController;

// The controller's work behind its shortcuts: the dictation shortcut's registration, the
// registrar's callbacks turned into queued calls, the start task a press schedules, the
// translation key's held state and the time-out of the shortcut test. The published shortcut
// state stays with the controller, which owns this part and alone calls it, on the GUI thread.
class DictationHotkeyRuntime {
public:
    explicit DictationHotkeyRuntime(DictationMenuController& controller) : controller_(controller)
    {
    }

    // Makes the shortcut test's time-out timer, a child of the controller.
    void installHotkeyTestTimeout();
    void registerHotkey();
    // Wraps a handler so that a registrar callback only queues it, holding the controller
    // weakly.
    std::function<void()> queued(void (DictationMenuController::*handler)());
    void startStartTask(ActiveCaptureKind kind, bool requiresHotkeyPressed);
    void markHotkeyTestSucceeded();
    // The shortcut capture of the settings field.
    void setHotkeyCaptureActive(bool active);
    void handleHotkeyTrigger(ActiveCaptureKind kind, bool requiresHotkeyPressed);
    // Escape is held only while this is true; meetings never hold it.
    bool shouldKeepCancelHotkeyRegistered() const;
    void startHotkeyTestTimeout(int milliseconds);
    void stopHotkeyTestTimeout();
    bool isTranslationHotkeyPressed() const { return isTranslationHotkeyPressed_; }
    void setTranslationHotkeyPressed(bool pressed) { isTranslationHotkeyPressed_ = pressed; }

private:
    DictationMenuController& controller_;
    QTimer* hotkeyTestTimeoutTimer_ = nullptr;
    bool isTranslationHotkeyPressed_ = false;
    // While a queued shortcut handler runs: when its key event happened, if known.
    std::optional<std::chrono::steady_clock::time_point> keyEventTime_;
};

} // namespace rezuror
