#pragma once

#include "delivery/PasteResult.h"

#include <QString>

#include <optional>

namespace rezuror {

class AccessibilityPermissionControlling;
class ForegroundAppContextProviding;
class TranscriptionFailureNotificationPresenting;
class TranscriptionOutputHandling;
class TranscriptionReadyNotificationPresenting;

// A delivery through the pasteboard: the text is copied first, and a Ctrl+V follows only
// when auto-paste is on and the application that had focus at the trigger still has it.
//
// An application that cannot be identified at delivery counts as a focus change: pasting
// blind could drop dictated text into whatever window took the focus.
class PasteboardDelivery {
public:
    static inline const QString emptyTranscriptionMessage =
        QStringLiteral("Couldn't understand audio — try again.");

    PasteboardDelivery(TranscriptionOutputHandling& output,
                       ForegroundAppContextProviding& foreground,
                       AccessibilityPermissionControlling& permission,
                       TranscriptionReadyNotificationPresenting& readyNotification,
                       TranscriptionFailureNotificationPresenting& failureNotification);

    // `targetBundleIdentifier` is what was frontmost at the trigger; `isAutoPasteEnabled` the
    // effective auto-paste setting.
    PasteResult deliver(const QString& text, const std::optional<QString>& targetBundleIdentifier,
                        bool isAutoPasteEnabled);
    // A transcript without words: nothing is copied, the failure notification says so.
    PasteResult deliverEmptyTranscription();

private:
    TranscriptionOutputHandling& output_;
    ForegroundAppContextProviding& foreground_;
    AccessibilityPermissionControlling& permission_;
    TranscriptionReadyNotificationPresenting& readyNotification_;
    TranscriptionFailureNotificationPresenting& failureNotification_;
};

} // namespace rezuror
