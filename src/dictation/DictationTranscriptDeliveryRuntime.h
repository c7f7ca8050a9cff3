#pragma once

#include "delivery/AtSpiFieldInsertion.h"
#include "delivery/AtSpiFieldInsertionNotice.h"
#include "delivery/PasteResult.h"
#include "delivery/SmartInsertionReason.h"
#include "delivery/TranscriptionDeliveryStatus.h"
#include "dictation/ActiveDictationUtterance.h"
#include "dictation/SmartDeliveryPlan.h"
#include "dictation/SmartInsertionTerminalDisposition.h"
#include "storage/ObservabilitySignalEnumerations.h"

#include <QDeadlineTimer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace rezuror {

class DictationMenuController;
struct ForegroundAppWindow;

// The controller's delivery of an accepted text: smart insertion into the focused element
// when the realtime service recommended it and the utterance still qualifies, else the
// clipboard and a synthesised Ctrl+V. It publishes the paste result and the delivery receipt
// through the controller; the controller owns it and alone calls it, on the GUI thread.
class DictationTranscriptDeliveryRuntime {
public:
    explicit DictationTranscriptDeliveryRuntime(DictationMenuController& controller);
    ~DictationTranscriptDeliveryRuntime();

    // How long a paste waits for the field of the press to get the keyboard focus back from
    // our own recording panel, which the compositor focused when it mapped it.
    static constexpr std::chrono::milliseconds focusReturnLimit{1500};

    // False when the clipboard refused the text. `mayWaitForFocus`: the delivery may end
    // later, on the event loop (see whenDelivered), while the field of the press gets the
    // focus back for its paste keys, or the desktop's user is asked to grant those keys.
    bool deliverTranscript(const QString& transcript, const std::optional<QString>& warningMessage,
                           std::optional<SmartDeliveryPlan>& smartPlan,
                           bool mayWaitForFocus = false);
    // Runs `then` once the delivery last begun is over: at once, or when the field's capture
    // and insertion have answered and its paste has stopped waiting for the focus or the grant. The paste result and the receipt are
    // published by then.
    void whenDelivered(std::function<void()> then);
    bool isAwaitingFocusReturn() const { return focusReturn_.has_value(); }
    // A new capture begins, or the program quits: a paste still waiting is decided now, on
    // what has the focus; one waiting for the desktop's grant gets no keys (the grant goes on
    // for the next paste); a field whose capture or insertion has not answered yet is told
    // as one that did not answer in time.
    void settleFocusReturnNow();
    // The program quits: the answer of a capture or an insertion still out is waited for on
    // the event loop, within `deadline`, so that the delivery ends on what really happened.
    void waitForFieldDelivery(QDeadlineTimer deadline);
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
    // No value while the paste waits for the focus to come back (see whenDelivered).
    std::optional<PasteResult> insertIntoCapturedField(const QString& transcript,
                                                       const std::optional<QString>& target,
                                                       const ForegroundAppWindow& current,
                                                       bool mayWaitForFocus);
    // A delivery into the field of the press while its capture or its insertion is asked of
    // the target's application off the GUI thread.
    struct FieldDelivery {
        quint64 id = 0; // answers for another delivery are dropped
        QString transcript;
        std::shared_ptr<AtSpiFieldCapture> capture;
        std::optional<QString> target;  // the application of the press
        std::optional<QString> current; // the one in front when the text was copied
        bool mayWaitForFocus = false;
        bool inserting = false; // the capture settled on a field and the insertion is out
        TextWhereabouts whereabouts; // where the text is besides the field, as at the start
    };
    void insertIntoSettledCapture(quint64 id);
    void finishFieldInsertion(quint64 id, AtSpiFieldInsertion::Outcome outcome);
    void settleFieldDeliveryNow();
    // The field of the press is unknown: nothing had the focus, or no answer came in time.
    PasteResult uncapturedField(const FieldDelivery& delivery);
    // The receipt and the notice of an insertion's outcome; no value while a paste into a
    // field that shows no text waits for the focus to come back.
    std::optional<PasteResult> publishInsertionOutcome(AtSpiFieldInsertion::Outcome outcome,
                                                       const FieldDelivery& delivery);
    // A delivery that ended on the event loop publishes its result and runs what waited.
    void endOpenDelivery(const PasteResult& result);
    // Clipboard and paste keys into a field that shows the bus no text, once it is checked to
    // hold the focus still (the text is on the clipboard already). `awaitingFocus`: none of
    // the user's windows took the focus since the press, so one of ours has it; our panel is
    // hidden and the paste waits for the field to get the focus back.
    // `awaitingGrant`: the desktop must grant the keys first and may be asking its user; the
    // paste waits for the answer on the event loop, then checks the focus again.
    // `keysRefused`: the desktop refused the keys (its user said no when asked for them).
    enum class FocusedPaste { pasted, focusMoved, notPasted, awaitingFocus, awaitingGrant, keysRefused };
    FocusedPaste pasteIntoFocusedField(const AtSpiFieldTarget& field, bool mayWaitForFocus);
    // `mayAskForGrant`: keys that need the desktop's grant wait for it (awaitingGrant)
    // instead of going without (notPasted).
    FocusedPaste sendPasteKeys(bool mayAskForGrant);
    // The paste waits on the event loop: for the focus (its timer looks) or for the grant.
    // `forGrant`: the desktop is asked for the keys; else the panel was hidden for the focus.
    void beginWaiting(const AtSpiFieldTarget& field, const std::optional<QString>& target,
                      const std::optional<QString>& current, TextWhereabouts whereabouts,
                      bool forGrant);
    void grantAnswered(quint64 wait);
    PasteResult publishFocusedPaste(FocusedPaste paste, const std::optional<QString>& target,
                                    const std::optional<QString>& current,
                                    TextWhereabouts whereabouts);
    // The text stays on the clipboard: the receipt says why and the user is told where it is.
    PasteResult leaveOnClipboard(std::optional<AtSpiFieldInsertion::Outcome> outcome, SmartInsertionReason reason,
                                 TranscriptionDeliveryStatus status,
                                 const std::optional<QString>& target,
                                 const std::optional<QString>& current,
                                 TextWhereabouts whereabouts);
    PasteResult leaveOnClipboard(const QString& notice, SmartInsertionReason reason,
                                 TranscriptionDeliveryStatus status,
                                 const std::optional<QString>& target,
                                 const std::optional<QString>& current);
    // One look at the focus while a paste waits; `last`: no further look follows.
    void checkFocusReturn(bool last);
    bool isAutoPasteEnabled() const;
    // Where the text of the delivery under way is for the user, besides the field.
    TextWhereabouts textWhereabouts() const;

    DictationMenuController& controller_;
    std::map<QUuid, SmartInsertionTerminalDisposition> smartInsertionTerminalDispositions_;

    // A paste waiting for the focus to come back to the field of the press, or for the
    // desktop's grant of the paste keys (asked once per paste).
    struct FocusReturn {
        AtSpiFieldTarget field;
        std::optional<QString> target;  // the application of the press
        std::optional<QString> current; // the one in front when the text was copied
        QDeadlineTimer deadline;
        bool awaitingGrant = false;
        bool grantAsked = false;
        quint64 number = 0; // tells a late grant of an earlier paste from this one's
        TextWhereabouts whereabouts; // as at the delivery, told when the wait ends
    };
    std::optional<FocusReturn> focusReturn_;
    std::optional<FieldDelivery> fieldDelivery_;
    quint64 fieldDeliveriesBegun_ = 0;
    std::function<void()> whenDelivered_;
    std::unique_ptr<QTimer> focusReturnTimer_;
    quint64 waitsBegun_ = 0;
    // The grant's answers come through it, and die with it.
    std::unique_ptr<QObject> grantAnswers_;
};

} // namespace rezuror
