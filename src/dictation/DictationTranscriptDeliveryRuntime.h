#pragma once

#include "delivery/PasteResult.h"
#include "dictation/ActiveDictationUtterance.h"
#include "dictation/SmartDeliveryPlan.h"
#include "dictation/SmartInsertionTerminalDisposition.h"
#include "storage/ObservabilitySignalEnumerations.h"

#include <QString>
#include <QUuid>

#include <map>
#include <optional>

namespace rezuror {

class DictationMenuController;
struct ForegroundAppWindow;

// The controller's delivery of an accepted text: smart insertion into the focused element
// when the realtime service recommended it and the utterance still qualifies, else the
// clipboard and a synthesised Ctrl+V. It publishes the paste result and the delivery receipt
// through the controller; the controller owns it and alone calls it, on the GUI thread.
class DictationTranscriptDeliveryRuntime {
public:
    explicit DictationTranscriptDeliveryRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    // False when the clipboard refused the text.
    bool deliverTranscript(const QString& transcript, const std::optional<QString>& warningMessage,
                           std::optional<SmartDeliveryPlan>& smartPlan);
    // The insertion stage of the delivery last published.
    DictationStageStatus insertionStageStatus() const;
    std::optional<DictationStageReason> insertionStageReason() const;

private:
    // The controller records the realtime service's terminal disposition of an utterance and
    // forgets it with a superseded one.
    friend class DictationCaptureStopRuntime;
    friend class DictationMenuController;

    bool isSmartDeliveryEligible(const ActiveDictationUtterance& utterance,
                                 const QUuid& utteranceID) const;
    // `current` is what had the focus when the text was copied.
    void executeSmartDelivery(const QString& transcript, const SmartDeliveryPlan& smartPlan,
                              const std::optional<QString>& target,
                              const ForegroundAppWindow& current);
    PasteResult performLegacyAutoPaste(const std::optional<QString>& target,
                                       const ForegroundAppWindow& current);
    // The Wayland road: insertion into the field captured at the press; into a field that
    // shows no text, the clipboard and the paste keys while it still has the focus; else the
    // clipboard alone with a notification. The receipt says which.
    PasteResult insertIntoCapturedField(const QString& transcript,
                                        const std::optional<QString>& target,
                                        const ForegroundAppWindow& current);
    // Clipboard and paste keys into a field that shows the bus no text, once it is checked to
    // hold the focus still (the text is on the clipboard already).
    enum class FocusedPaste { pasted, focusMoved, notPasted };
    FocusedPaste pasteIntoFocusedField(const AtSpiFieldTarget& field);
    bool isAutoPasteEnabled() const;

    DictationMenuController& controller_;
    std::map<QUuid, SmartInsertionTerminalDisposition> smartInsertionTerminalDispositions_;
};

} // namespace rezuror
