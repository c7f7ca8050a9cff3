#pragma once

#include <QString>

#include <functional>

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
    // The clipboard refused a text: the notification offers "Copy again", which calls
    // `copyAgain` on the GUI thread. A presenter without buttons shows the sentence alone.
    virtual void presentClipboardCopyFailureNotification(const QString& message,
                                                         std::function<void()> copyAgain);
};

} // namespace rezuror
