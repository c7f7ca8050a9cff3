#pragma once

#include "delivery/TranscriptionNotificationPresenting.h"

#include "platform/notifications/NotificationRequest.h"

namespace rezuror::platform {
class NotificationCenter;
}

namespace rezuror {

namespace TranscriptionNotificationTexts {
inline const QString title = QStringLiteral("rezuror");
inline const QString readyBody = QStringLiteral("Transcription ready — Ctrl+V to paste");
} // namespace TranscriptionNotificationTexts

// Each notification gets a fresh identifier, so successive ones never replace each other.
// A desktop that shows no notifications drops them; delivery never depends on them.
class SystemTranscriptionReadyNotificationPresenter
    : public TranscriptionReadyNotificationPresenting {
public:
    explicit SystemTranscriptionReadyNotificationPresenter(platform::NotificationCenter& center);
    void presentTranscriptionReadyNotification() override;

private:
    platform::NotificationContent makeNotificationContent() const;
    platform::NotificationCenter& center_;
};

class SystemTranscriptionFailureNotificationPresenter
    : public TranscriptionFailureNotificationPresenting {
public:
    explicit SystemTranscriptionFailureNotificationPresenter(platform::NotificationCenter& center);
    void presentTranscriptionFailureNotification(const QString& message) override;

private:
    platform::NotificationCenter& center_;
};

} // namespace rezuror
