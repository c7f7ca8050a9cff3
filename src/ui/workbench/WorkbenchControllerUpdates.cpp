/*
 * Connects one callback to a fixed list of the controller's change signals, so that a view can
 * rebuild everything it shows from a single function.
 */
#include "ui/workbench/WorkbenchControllerUpdates.h"

#include "dictation/DictationMenuController.h"

namespace rezuror {

// Connecting does not run `render`, so the caller draws its first state itself, as WorkbenchFooter
// does in its constructor. An action that raises three of these signals runs `render` three times,
// so it must be harmless to repeat.
void followControllerState(DictationMenuController& controller, QObject* context,
                           std::function<void()> render)
{
    // The braced list compiles only while these signals share one type; one with other parameters
    // needs its own connect.
    for (const auto signal : {&DictationMenuController::menuStateChanged,
                              &DictationMenuController::meetingSessionChanged,
                              &DictationMenuController::hotkeyStateChanged,
                              &DictationMenuController::settingsChanged,
                              &DictationMenuController::modelStateChanged,
                              &DictationMenuController::statusChanged,
                              &DictationMenuController::deliveryChanged,
                              &DictationMenuController::dictationEventLogChanged,
                              &DictationMenuController::glossaryChanged,
                              &DictationMenuController::microphoneStateChanged,
                              &DictationMenuController::providerAPIKeyStateChanged,
                              &DictationMenuController::authStateChanged,
                              &DictationMenuController::translationStateChanged,
                              &DictationMenuController::permissionStatusChanged})
        QObject::connect(&controller, signal, context, render);
}

} // namespace rezuror
