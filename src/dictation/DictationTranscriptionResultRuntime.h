#pragma once

#include "dictation/CompletedDictationEvent.h"
#include "dictation/DictationTerminalOutcome.h"
#include "dictation/HandedOverUtterance.h"
#include "dictation/SmartDeliveryPlan.h"
#include "storage/DictationEventFailureReason.h"
#include "storage/DictationEventStatus.h"
#include "transcription/TranscriptionFailureKind.h"
#include "transcription/TranscriptionJobResult.h"

#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>
#include <vector>

class QTimer;

namespace rezuror {

class DictationMenuController;

// The controller's handling of a finished transcription job: results in the order their jobs
// were scheduled, the delivery of an earlier utterance's result while a newer capture holds
// the active place, accepted text and failures, the end of the utterance, and the result text
// in the recording window. It works on the controller's utterance and publishes through it;
// the controller owns it and alone calls it, on the GUI thread.
class DictationTranscriptionResultRuntime {
public:
    explicit DictationTranscriptionResultRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void handleTranscriptionJobResult(const TranscriptionJobResult& result);
    // Moves the utterance whose job is out aside, so that a new capture can take its place.
    void handOverActiveUtteranceIfAwaitingResult();
    void completeTranscriptionLifecycle();
    // The failure notification with its "Copy again" of the text.
    void presentClipboardCopyFailure(const QString& message, const QString& text);

private:
    // The controller counts the handed-over utterances, asks whether one is being delivered
    // and owns the timer that dismisses the result text.
    friend class DictationMenuController;

    // The outcome record of a finished utterance, as the result handling names it.
    using TerminalOutcome = DictationTerminalOutcome;

    std::optional<CompletedDictationEvent>
    applyTerminalMetadata(const TranscriptionResultMetadata& metadata, DictationEventStatus status,
                          std::optional<DictationEventFailureReason> failureReason);
    void handleAcceptedTranscriptionResult(const QString& text,
                                           const std::optional<QString>& warningMessage,
                                           std::optional<TranscriptionFailureKind> warningKind,
                                           const QUuid& utteranceID,
                                           const CompletedDictationEvent& completedEvent,
                                           const TerminalOutcome& outcome);
    // What follows a delivery that reached the clipboard: history, log, status and panel.
    void finishDeliveredTranscriptionResult(const QString& text,
                                            const std::optional<QString>& warningMessage,
                                            const CompletedDictationEvent& completedEvent,
                                            const TerminalOutcome& outcome,
                                            const std::optional<SmartDeliveryPlan>& smartPlan);
    void handleTranscriptionFailure(const QString& message,
                                    std::optional<TranscriptionFailureKind> kind,
                                    const QUuid& utteranceID,
                                    const CompletedDictationEvent& completedEvent,
                                    const TerminalOutcome& outcome);
    void handleClipboardCopyFailure(const QString& text,
                                    const CompletedDictationEvent& completedEvent);
    // Results are handled in scheduling order: one whose earlier job is still out waits.
    bool mustWaitForEarlierResult(const QUuid& utteranceID) const;
    void processTranscriptionJobResult(const TranscriptionJobResult& result);
    void releaseHeldTranscriptionResults();
    void deliverHandedOverResult(std::size_t index, const TranscriptionJobResult& result);
    void showTranscriptionResultInWindow(const QString& text);

    DictationMenuController& controller_;
    QTimer* transcriptionResultDismissTimer_ = nullptr;
    std::vector<HandedOverUtterance> handedOverUtterances_; // in scheduling order
    // Results that came back before an earlier job's result.
    std::vector<TranscriptionJobResult> heldTranscriptionResults_;
    // While an earlier utterance's result is delivered, the newer capture keeps the status
    // line and the recording window.
    bool isDeliveringHandedOverResult_ = false;
};

} // namespace rezuror
