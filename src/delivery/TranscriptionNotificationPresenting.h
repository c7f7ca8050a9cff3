#pragma once

#include <QString>

namespace rezuror {

// Posted when the text was left on the pasteboard and the user has to paste it by hand.
class TranscriptionReadyNotificationPresenting {
public:
    virtual ~TranscriptionReadyNotificationPresenting();
    // Returns at once; the notification follows.
    virtual void presentTranscriptionReadyNotification() = 0;
};

// Carries a short user-facing failure sentence.
class TranscriptionFailureNotificationPresenting {
public:
    virtual ~TranscriptionFailureNotificationPresenting();
    virtual void presentTranscriptionFailureNotification(const QString& message) = 0;
};

} // namespace rezuror
