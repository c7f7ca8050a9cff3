/*
 * Checks how the result of a delivery is put into words and into a code for storing. The sentence
 * and the code are worked out from the same three inputs: an optional receipt of a smart delivery,
 * an optional paste result and the context. In the rows that have both, the receipt decides;
 * without a receipt the paste result does, and with neither the answer is empty. The short label
 * needs only the stored code, so a row can be named after receipt and paste result are gone.
 */
#include "delivery/DeliveryWayDescription.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Sets the three fields the tables vary and leaves the rest of the receipt at its defaults.
TranscriptionDeliveryReceipt receiptOf(TranscriptionDeliveryStrategy strategy,
                                       TranscriptionDeliveryStatus status,
                                       SmartInsertionReason reason)
{
    TranscriptionDeliveryReceipt receipt;
    receipt.strategy = strategy;
    receipt.status = status;
    receipt.reason = reason;
    return receipt;
}

// Uses the one target for both fields after the status. Passing std::nullopt builds the result of
// a press at which no window was known.
PasteResult pasteOf(PasteResultStatus status,
                    std::optional<QString> target = QStringLiteral("kate"))
{
    return PasteResult{status, target, target};
}

TEST(DeliveryWayDescriptionTest, NamesTheWayTheTextTookAndWhy)
{
    // The default context has automatic paste on and the clipboard served without the focus. The
    // two variants below each switch off one of these, so a different answer can be traced to that
    // flag.
    const DeliveryWayContext usual;
    DeliveryWayContext pasteOff;
    pasteOff.isAutoPasteEnabled = false;
    DeliveryWayContext noClipboard;
    noClipboard.isClipboardServedWithoutFocus = false;
    struct Case {
        const char* name;
        // Present for a smart delivery and empty for a plain paste, which is described by the
        // paste result alone.
        std::optional<TranscriptionDeliveryReceipt> receipt;
        std::optional<PasteResult> paste;
        DeliveryWayContext context;
        // A QString so that the first row can expect QString(), meaning there is nothing to say
        // yet.
        QString expected;
    };
    // With a completed receipt the strategy chooses the sentence; with clipboardOnly as status the
    // reason supplies the words after the colon. For example, clipboardOnly with secureTarget
    // gives "Left on the clipboard: " and then the password field. Where the clipboard is not
    // served, the opening becomes "Put into no window: " and the reason keeps its words. Receipts
    // speak of the field that had the focus, while plain pastes speak of the window, as a paste
    // result knows no field.
    const Case cases[] = {
        {"nothing delivered yet", std::nullopt, std::nullopt, usual, QString()},
        {"inserted through the accessibility bus",
         receiptOf(TranscriptionDeliveryStrategy::accessibleInsertion,
                   TranscriptionDeliveryStatus::completed, SmartInsertionReason::none),
         pasteOf(PasteResultStatus::autoPasted()), usual,
         "Inserted into the field that had the focus, through the accessibility bus."},
        {"pasted by a smart delivery's paste keys",
         receiptOf(TranscriptionDeliveryStrategy::commandV, TranscriptionDeliveryStatus::completed,
                   SmartInsertionReason::none),
         pasteOf(PasteResultStatus::autoPasted()), usual,
         "Pasted into the field that had the focus with the paste keys."},
        {"the selection replaced",
         receiptOf(TranscriptionDeliveryStrategy::selectionReplacement,
                   TranscriptionDeliveryStatus::completed, SmartInsertionReason::none),
         pasteOf(PasteResultStatus::autoPasted()), usual,
         "Put in place of the selection in the field that had the focus."},
        // The receipt is what smart delivery knows; the paste result beside it says only
        // that the text was copied.
        {"the focus moved away before the text",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly,
                   SmartInsertionReason::targetMismatch),
         pasteOf(PasteResultStatus::copiedOnly()), usual,
         "Left on the clipboard: you went to another window or field before the text was "
         "ready."},
        {"no field captured at the press",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly,
                   SmartInsertionReason::missingCapturedTarget),
         pasteOf(PasteResultStatus::copiedOnly()), usual,
         "Left on the clipboard: Rezuror could not tell which field had the focus when you "
         "pressed the shortcut."},
        {"a field that shows no text and took none by a paste",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly,
                   SmartInsertionReason::unclassifiableTarget),
         pasteOf(PasteResultStatus::copiedOnly()), usual,
         "Left on the clipboard: the field that had the focus did not take the text."},
        {"a password field",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly, SmartInsertionReason::secureTarget),
         pasteOf(PasteResultStatus::copiedOnly()), usual,
         "Left on the clipboard: the field that had the focus is a password field."},
        {"a field that timed out",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly,
                   SmartInsertionReason::actionTimedOut),
         pasteOf(PasteResultStatus::copiedOnly()), usual,
         "Left on the clipboard: the field that had the focus did not answer in time."},
        {"a completed clipboard-only receipt is still no insertion",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::completed, SmartInsertionReason::clipboardOnly),
         pasteOf(PasteResultStatus::copiedOnly()), usual,
         "Left on the clipboard: the field that had the focus did not take the text."},
        {"a failed paste of a smart delivery",
         receiptOf(TranscriptionDeliveryStrategy::commandV, TranscriptionDeliveryStatus::failed,
                   SmartInsertionReason::commandVFailed),
         pasteOf(PasteResultStatus::copiedOnly()), usual,
         "Left on the clipboard: the paste keys could not be sent."},
        {"the clipboard refused the text",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::failed, SmartInsertionReason::clipboardCopyFailed),
         pasteOf(PasteResultStatus::failed(PasteFailureReason::clipboardCopyFailed)), usual,
         "Not delivered: the clipboard did not take the text. It is kept in Rezuror's history."},
        {"kept out of the field where the clipboard is not served",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly,
                   SmartInsertionReason::targetMismatch),
         pasteOf(PasteResultStatus::copiedOnly()), noClipboard,
         "Put into no window: you went to another window or field before the text was ready."},
        {"pasted the plain way", std::nullopt, pasteOf(PasteResultStatus::autoPasted()), usual,
         "Pasted into the window that had the focus with the paste keys."},
        {"automatic paste switched off", std::nullopt, pasteOf(PasteResultStatus::copiedOnly()),
         pasteOff, "Left on the clipboard: automatic paste is off."},
        {"no window known at the press", std::nullopt,
         pasteOf(PasteResultStatus::copiedOnly(), std::nullopt), usual,
         "Left on the clipboard: Rezuror could not tell which window had the focus when you "
         "pressed the shortcut."},
        {"the window changed before the paste", std::nullopt,
         pasteOf(PasteResultStatus::skipped(PasteSkipReason::focusChanged)), usual,
         "Left on the clipboard: you went to another window before the text was ready."},
        {"an empty transcription", std::nullopt,
         pasteOf(PasteResultStatus::skipped(PasteSkipReason::emptyTranscription)), usual,
         "Nothing was delivered: the transcription was empty."},
        {"paste keys not allowed", std::nullopt,
         pasteOf(PasteResultStatus::failed(PasteFailureReason::accessibilityNotTrusted)), usual,
         "Left on the clipboard: this desktop does not let Rezuror send the paste keys."},
        {"paste keys that could not be posted", std::nullopt,
         pasteOf(PasteResultStatus::failed(PasteFailureReason::autoPasteUnavailable)), usual,
         "Left on the clipboard: the paste keys could not be sent."},
    };
    // The trace adds the row's name to a failure, since all rows share the one comparison below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides become std::string, so a failure prints readable text. A null QString and an
        // empty one count as equal here.
        EXPECT_EQ(deliveryWayDescription(c.receipt, c.paste, c.context).toStdString(),
                  c.expected.toStdString());
    }
}

// The stored code follows the way, not the words: the same cases keep their code whatever the
// sentence says.
TEST(DeliveryWayDescriptionTest, GivesEachWayAStableCode)
{
    const DeliveryWayContext usual;
    // The flag reaches the code as well as the sentence: the same targetMismatch receipt gives
    // leftOnClipboard when the clipboard is served and putIntoNoWindow when it is not.
    DeliveryWayContext noClipboard;
    noClipboard.isClipboardServedWithoutFocus = false;
    struct Case {
        const char* name;
        std::optional<TranscriptionDeliveryReceipt> receipt;
        std::optional<PasteResult> paste;
        DeliveryWayContext context;
        // Codes are plain ASCII words, and an empty string means that no delivery has taken place.
        const char* expected;
    };
    // Status outranks strategy: accessibleInsertion with the status clipboardOnly gives
    // leftOnClipboard, not inserted. A plain paste and a smart delivery's paste keys share the
    // code pasted, though their sentences differ. A failed paste gives notDelivered only when the
    // clipboard copy itself failed; with accessibilityNotTrusted the text is on the clipboard, so
    // the code is leftOnClipboard. Changing a code here would leave entries already stored under
    // the old one without a label.
    const Case cases[] = {
        {"nothing delivered yet", std::nullopt, std::nullopt, usual, ""},
        {"inserted through the accessibility bus",
         receiptOf(TranscriptionDeliveryStrategy::accessibleInsertion,
                   TranscriptionDeliveryStatus::completed, SmartInsertionReason::none),
         pasteOf(PasteResultStatus::autoPasted()), usual, "inserted"},
        {"the selection replaced",
         receiptOf(TranscriptionDeliveryStrategy::selectionReplacement,
                   TranscriptionDeliveryStatus::completed, SmartInsertionReason::none),
         pasteOf(PasteResultStatus::autoPasted()), usual, "replacedSelection"},
        {"pasted by a smart delivery's paste keys",
         receiptOf(TranscriptionDeliveryStrategy::commandV, TranscriptionDeliveryStatus::completed,
                   SmartInsertionReason::none),
         pasteOf(PasteResultStatus::autoPasted()), usual, "pasted"},
        {"a failed insertion kept on the clipboard",
         receiptOf(TranscriptionDeliveryStrategy::accessibleInsertion,
                   TranscriptionDeliveryStatus::clipboardOnly,
                   SmartInsertionReason::targetMismatch),
         pasteOf(PasteResultStatus::copiedOnly()), usual, "leftOnClipboard"},
        {"kept out where the clipboard is not served",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly,
                   SmartInsertionReason::targetMismatch),
         pasteOf(PasteResultStatus::copiedOnly()), noClipboard, "putIntoNoWindow"},
        {"the clipboard refused the text in a smart delivery",
         receiptOf(TranscriptionDeliveryStrategy::clipboardOnly, TranscriptionDeliveryStatus::failed,
                   SmartInsertionReason::clipboardCopyFailed),
         std::nullopt, usual, "notDelivered"},
        {"pasted by the plain paste keys", std::nullopt,
         pasteOf(PasteResultStatus::autoPasted()), usual, "pasted"},
        {"the window changed before the plain paste", std::nullopt,
         pasteOf(PasteResultStatus::skipped(PasteSkipReason::focusChanged)), usual,
         "leftOnClipboard"},
        {"an empty transcription", std::nullopt,
         pasteOf(PasteResultStatus::skipped(PasteSkipReason::emptyTranscription)), usual,
         "nothingDelivered"},
        {"the clipboard refused the text in a plain delivery", std::nullopt,
         pasteOf(PasteResultStatus::failed(PasteFailureReason::clipboardCopyFailed)), usual,
         "notDelivered"},
        {"paste keys not allowed", std::nullopt,
         pasteOf(PasteResultStatus::failed(PasteFailureReason::accessibilityNotTrusted)), usual,
         "leftOnClipboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the same arguments as deliveryWayDescription, so the code and the sentence for one
        // delivery can be made from the same values.
        EXPECT_EQ(deliveryWayCode(c.receipt, c.paste, c.context).toStdString(),
                  std::string(c.expected));
    }
}

// A row names each stored way in a few words; a code this build does not know, as a newer
// build may store, shows nothing rather than a guess.
TEST(DeliveryWayDescriptionTest, NamesEachStoredCodeInAFewWords)
{
    // The first seven rows are the codes the test above expects, apart from the empty one. The
    // last three must give an empty label: no code at all, an unknown code, and "Pasted", which
    // shows that the match is case-sensitive and that a label is not accepted as a code.
    const std::pair<const char*, const char*> cases[] = {
        {"inserted", "Inserted"},
        {"replacedSelection", "Replaced the selection"},
        {"pasted", "Pasted"},
        {"leftOnClipboard", "Left on the clipboard"},
        {"putIntoNoWindow", "Put into no window"},
        {"notDelivered", "Not delivered"},
        {"nothingDelivered", "Nothing delivered"},
        {"", ""},
        {"typedKeyByKey", ""},
        {"Pasted", ""},
    };
    for (const auto& [code, label] : cases) {
        // The code itself serves as the trace, so a failure tells which row it came from.
        SCOPED_TRACE(code);
        EXPECT_EQ(deliveryWayLabel(QString::fromLatin1(code)).toStdString(), std::string(label));
    }
}

} // namespace
} // namespace rezuror
