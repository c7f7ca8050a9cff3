/*
 * Carries a transcript to the clipboard and, when the conditions hold, on to a paste into the
 * target application. The checks run in a fixed order with an early return at each, and the result
 * records how far the delivery got. From the moment the copy succeeds, each later outcome leaves
 * the text on the clipboard; where a wanted paste does not happen, the ready notification is
 * shown.
 */
#include "delivery/PasteboardDelivery.h"

#include "delivery/AccessibilityPermissionControlling.h"
#include "delivery/ForegroundAppContextProviding.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "delivery/TranscriptionOutputHandling.h"

namespace rezuror {

// The services are kept as references and not owned, so they must outlive this object.
PasteboardDelivery::PasteboardDelivery(
    TranscriptionOutputHandling& output, ForegroundAppContextProviding& foreground,
    AccessibilityPermissionControlling& permission,
    TranscriptionReadyNotificationPresenting& readyNotification,
    TranscriptionFailureNotificationPresenting& failureNotification)
    : output_(output), foreground_(foreground), permission_(permission),
      readyNotification_(readyNotification), failureNotification_(failureNotification)
{
}

PasteResult PasteboardDelivery::deliver(const QString& text, const std::optional<QString>& target,
                                        bool isAutoPasteEnabled)
{
    // A failed copy ends the delivery before any paste, which would otherwise insert whatever the
    // clipboard held before. No notification is shown here; the caller learns of it from the
    // result.
    if (!output_.copyToClipboard(text)) {
        return PasteResult{PasteResultStatus::failed(PasteFailureReason::clipboardCopyFailed),
                           target, std::nullopt};
    }
    // Copying was all that was asked, so there is no notification, and the foreground application
    // is left unread and absent from the result.
    if (!isAutoPasteEnabled) {
        return PasteResult{PasteResultStatus::copiedOnly(), target, std::nullopt};
    }
    // Without a target there is nothing to compare the focus with. This counts as copied only, not
    // as a focus change.
    if (!target) {
        readyNotification_.presentTranscriptionReadyNotification();
        return PasteResult{PasteResultStatus::copiedOnly(), std::nullopt, std::nullopt};
    }
    // Read after the copy, as close to the paste as possible, to shorten the time in which the
    // focus can move unnoticed.
    const std::optional<QString> current = foreground_.currentForegroundAppIdentifier();
    if (!current || *current != *target) {
        readyNotification_.presentTranscriptionReadyNotification();
        return PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged), target,
                           current};
    }
    if (output_.attemptAutoPaste()) {
        return PasteResult{PasteResultStatus::autoPasted(), target, current};
    }
    readyNotification_.presentTranscriptionReadyNotification();
    // The permission is asked only after a failed attempt, to choose the reason, and never
    // prevents the attempt itself.
    const PasteFailureReason reason =
        permission_.currentStatus() == AccessibilityPermissionStatus::trusted
            ? PasteFailureReason::autoPasteUnavailable
            : PasteFailureReason::accessibilityNotTrusted;
    return PasteResult{PasteResultStatus::failed(reason), target, current};
}

PasteResult PasteboardDelivery::deliverEmptyTranscription()
{
    failureNotification_.presentTranscriptionFailureNotification(emptyTranscriptionMessage);
    return PasteResult{PasteResultStatus::skipped(PasteSkipReason::emptyTranscription),
                       std::nullopt, std::nullopt};
}

} // namespace rezuror
