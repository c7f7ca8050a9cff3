#pragma once

#include "delivery/PasteResult.h"
#include "delivery/TranscriptionDeliveryReceipt.h"

#include <QString>

#include <optional>

namespace rezuror {

// What the words of a delivery depend on besides its records.
struct DeliveryWayContext {
    bool isAutoPasteEnabled = true;
    // Whether the clipboard the program sets is served to other programs while none of its
    // windows has the focus; where it is not (a Wayland desktop without the data-control
    // protocol), a text kept out of the field is not promised to be on the clipboard.
    bool isClipboardServedWithoutFocus = true;
};

// The way the last dictated text took, in one sentence a user reads: inserted into the field,
// pasted with the paste keys, or left on the clipboard, and why. Built from the delivery's
// receipt where smart delivery made one, else from the paste result; empty before any
// delivery.
QString deliveryWayDescription(const std::optional<TranscriptionDeliveryReceipt>& receipt,
                               const std::optional<PasteResult>& pasteResult,
                               const DeliveryWayContext& context);

// The few words a history row shows for a stored code ("Inserted", "Pasted", "Left on the
// clipboard"…); empty for no code or one this build does not know.
QString deliveryWayLabel(const QString& code);

// The same way as a short code that is stored with the dictation and never changes with the
// wording: "inserted", "replacedSelection", "pasted", "leftOnClipboard", "putIntoNoWindow",
// "notDelivered" or "nothingDelivered"; empty before any delivery.
QString deliveryWayCode(const std::optional<TranscriptionDeliveryReceipt>& receipt,
                        const std::optional<PasteResult>& pasteResult,
                        const DeliveryWayContext& context);

} // namespace rezuror
