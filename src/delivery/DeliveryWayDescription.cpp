/*
 * Turns the records of a delivery into a sentence for the user, a short code for storage and a
 * label for that code. A receipt wins over a paste result where both exist; with neither, the
 * sentence and the code are empty. Sentence and code come from separate branches over the same
 * records, so a change to one usually needs its match in the other. A text that reached no field
 * gets an opening chosen by how the clipboard is served, and then the reason.
 */
#include "delivery/DeliveryWayDescription.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace rezuror {

namespace {

// The opening for a text that reached no field or window. Callers append the reason directly, so
// the trailing space is needed and the reasons begin in lower case, save for the program's name.
QString keptOut(const DeliveryWayContext& context)
{
    return context.isClipboardServedWithoutFocus ? QStringLiteral("Left on the clipboard: ")
                                                 : QStringLiteral("Put into no window: ");
}

// Why the text stayed on the clipboard, as the end of a sentence.
QString whyNotDelivered(SmartInsertionReason reason)
{
    // Several reasons share a sentence where the user would see no difference: a mismatch of
    // target, range, fingerprint or boundary all read as having gone elsewhere. There is no
    // default, so a compiler can warn about a reason without a case.
    switch (reason) {
    case SmartInsertionReason::targetMismatch:
    case SmartInsertionReason::rangeMismatch:
    case SmartInsertionReason::fingerprintMismatch:
    case SmartInsertionReason::boundaryMismatch:
        return QStringLiteral("you went to another window or field before the text was ready.");
    case SmartInsertionReason::missingCapturedTarget:
    case SmartInsertionReason::incompleteIdentity:
        return QStringLiteral(
            "Rezuror could not tell which field had the focus when you pressed the shortcut.");
    case SmartInsertionReason::secureTarget:
        return QStringLiteral("the field that had the focus is a password field.");
    case SmartInsertionReason::protectedTarget:
        return QStringLiteral("the field that had the focus does not let other programs in.");
    case SmartInsertionReason::captureTimedOut:
    case SmartInsertionReason::actionTimedOut:
        return QStringLiteral("the field that had the focus did not answer in time.");
    case SmartInsertionReason::commandVFailed:
        return QStringLiteral("the paste keys could not be sent.");
    // Only a receipt whose status is not `failed` gets here with this reason; fromReceipt answers
    // the failed one itself.
    case SmartInsertionReason::clipboardCopyFailed:
        return QStringLiteral("the clipboard did not take the text.");
    // The field was known, but shows no text to write into, or took none by a paste.
    case SmartInsertionReason::unclassifiableTarget:
    case SmartInsertionReason::selectionReplacementFailed:
    case SmartInsertionReason::selectionReplacementIndeterminate:
    case SmartInsertionReason::clipboardOnly:
    case SmartInsertionReason::incompatibleRecommendation:
    case SmartInsertionReason::duplicateDelivery:
    case SmartInsertionReason::emptyTranscript:
    case SmartInsertionReason::none:
        break;
    }
    return QStringLiteral("the field that had the focus did not take the text.");
}

// Tests for a failed copy, then for a completed delivery by its strategy, and treats the rest as
// kept out. For example, completed with `clipboardOnly` and `targetMismatch`, on a clipboard
// served without focus, gives "Left on the clipboard: you went to another window or field before
// the text was ready."
QString fromReceipt(const TranscriptionDeliveryReceipt& receipt, const DeliveryWayContext& context)
{
    // Tested first because the clipboard did not take the text, so an opening that says it was
    // left there would be false.
    if (receipt.status == TranscriptionDeliveryStatus::failed &&
        receipt.reason == SmartInsertionReason::clipboardCopyFailed)
        return QStringLiteral("Not delivered: the clipboard did not take the text. It is kept "
                              "in Rezuror's history.");
    if (receipt.status == TranscriptionDeliveryStatus::completed) {
        switch (receipt.strategy) {
        case TranscriptionDeliveryStrategy::accessibleInsertion:
            return QStringLiteral("Inserted into the field that had the focus, through the "
                                  "accessibility bus.");
        case TranscriptionDeliveryStrategy::selectionReplacement:
            return QStringLiteral("Put in place of the selection in the field that had the "
                                  "focus.");
        case TranscriptionDeliveryStrategy::commandV:
            return QStringLiteral("Pasted into the field that had the focus with the paste "
                                  "keys.");
        // Completed here means no more than a copy, so it leaves the switch for the kept-out
        // sentence and its reason.
        case TranscriptionDeliveryStrategy::clipboardOnly:
            break;
        }
    }
    return keptOut(context) + whyNotDelivered(receipt.reason);
}

// Picks the branch by the type of the status at compile time. The last else serves the failures,
// so a new kind of status needs its own branch ahead of it. The sentences speak of a window, where
// those from a receipt speak of a field.
QString fromPasteResult(const PasteResult& result, const DeliveryWayContext& context)
{
    return std::visit(
        [&](const auto& status) -> QString {
            using Status = std::decay_t<decltype(status)>;
            if constexpr (std::is_same_v<Status, PasteResultStatus::AutoPasted>) {
                return QStringLiteral("Pasted into the window that had the focus with the paste "
                                      "keys.");
            } else if constexpr (std::is_same_v<Status, PasteResultStatus::CopiedOnly>) {
                // Without a smart delivery's receipt a copy alone means the paste was not
                // wanted, or the window of the press could not be told.
                if (!context.isAutoPasteEnabled)
                    return keptOut(context) + QStringLiteral("automatic paste is off.");
                return keptOut(context) +
                       QStringLiteral("Rezuror could not tell which window had the focus when "
                                      "you pressed the shortcut.");
            } else if constexpr (std::is_same_v<Status, PasteResultStatus::Skipped>) {
                // An empty transcription leaves nothing to keep, so it gets no opening. Any other
                // skip reason reads as a change of window.
                if (status.reason == PasteSkipReason::emptyTranscription)
                    return QStringLiteral("Nothing was delivered: the transcription was empty.");
                return keptOut(context) +
                       QStringLiteral("you went to another window before the text was ready.");
            } else {
                switch (status.reason) {
                case PasteFailureReason::clipboardCopyFailed:
                    return QStringLiteral("Not delivered: the clipboard did not take the text. "
                                          "It is kept in Rezuror's history.");
                case PasteFailureReason::accessibilityNotTrusted:
                    return keptOut(context) +
                           QStringLiteral("this desktop does not let Rezuror send the paste "
                                          "keys.");
                // Shares the general sentence after the switch, which blames the paste keys and
                // not the desktop's permission.
                case PasteFailureReason::autoPasteUnavailable:
                    break;
                }
                return keptOut(context) + QStringLiteral("the paste keys could not be sent.");
            }
        },
        result.status.value);
}

} // namespace

QString deliveryWayDescription(const std::optional<TranscriptionDeliveryReceipt>& receipt,
                               const std::optional<PasteResult>& pasteResult,
                               const DeliveryWayContext& context)
{
    // The order decides when both records are present: the receipt can name the field and the
    // strategy, while the paste result tells only of the window.
    if (receipt)
        return fromReceipt(*receipt, context);
    if (pasteResult)
        return fromPasteResult(*pasteResult, context);
    return {};
}

// Follows the order of deliveryWayDescription but drops the reason: a password field and a field
// that timed out both give the same kept-out code. The codes must match the table in
// deliveryWayLabel letter for letter, or a history row gets no label.
QString deliveryWayCode(const std::optional<TranscriptionDeliveryReceipt>& receipt,
                        const std::optional<PasteResult>& pasteResult,
                        const DeliveryWayContext& context)
{
    // Chosen once for both kinds of record, by the same flag that picks the opening in keptOut, so
    // that code and sentence agree.
    const QString keptOutCode = context.isClipboardServedWithoutFocus
                                    ? QStringLiteral("leftOnClipboard")
                                    : QStringLiteral("putIntoNoWindow");
    const QString notDelivered = QStringLiteral("notDelivered");
    if (receipt) {
        if (receipt->status == TranscriptionDeliveryStatus::failed &&
            receipt->reason == SmartInsertionReason::clipboardCopyFailed)
            return notDelivered;
        if (receipt->status == TranscriptionDeliveryStatus::completed) {
            switch (receipt->strategy) {
            case TranscriptionDeliveryStrategy::accessibleInsertion:
                return QStringLiteral("inserted");
            case TranscriptionDeliveryStrategy::selectionReplacement:
                return QStringLiteral("replacedSelection");
            case TranscriptionDeliveryStrategy::commandV:
                return QStringLiteral("pasted");
            case TranscriptionDeliveryStrategy::clipboardOnly:
                break;
            }
        }
        // Takes what is left of the receipts: a completed `clipboardOnly`, and each status other
        // than completed, save the failed copy above.
        return keptOutCode;
    }
    if (!pasteResult)
        return {};
    return std::visit(
        [&](const auto& status) -> QString {
            using Status = std::decay_t<decltype(status)>;
            if constexpr (std::is_same_v<Status, PasteResultStatus::AutoPasted>) {
                // The same code as for `commandV` in a receipt, so the code alone does not tell
                // which record it came from.
                return QStringLiteral("pasted");
            } else if constexpr (std::is_same_v<Status, PasteResultStatus::CopiedOnly>) {
                return keptOutCode;
            } else if constexpr (std::is_same_v<Status, PasteResultStatus::Skipped>) {
                if (status.reason == PasteSkipReason::emptyTranscription)
                    return QStringLiteral("nothingDelivered");
                return keptOutCode;
            } else {
                // Only this failure means that the clipboard lacks the text. The others share the
                // kept-out code and differ in their sentence alone.
                if (status.reason == PasteFailureReason::clipboardCopyFailed)
                    return notDelivered;
                return keptOutCode;
            }
        },
        pasteResult->status.value);
}

QString deliveryWayLabel(const QString& code)
{
    // Needs a row for each code that deliveryWayCode can return. Codes are compared exactly, case
    // included, so "pasted" gives "Pasted" while "Pasted" gives nothing.
    static const std::pair<const char*, const char*> labels[] = {
        {"inserted", "Inserted"},
        {"replacedSelection", "Replaced the selection"},
        {"pasted", "Pasted"},
        {"leftOnClipboard", "Left on the clipboard"},
        {"putIntoNoWindow", "Put into no window"},
        {"notDelivered", "Not delivered"},
        {"nothingDelivered", "Nothing delivered"},
    };
    for (const auto& [known, label] : labels)
        if (code == QLatin1String(known))
            return QString::fromLatin1(label);
    return {};
}

} // namespace rezuror
