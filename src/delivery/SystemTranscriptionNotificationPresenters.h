#pragma once

#include "delivery/TranscriptionNotificationPresenting.h"

#include "platform/notifications/NotificationRequest.h"

#include <QObject>

#include <functional>
#include <map>

namespace rezuror::platform {
class NotificationCenter;
}

namespace rezuror {

namespace TranscriptionNotificationTexts {
inline const QString title = QStringLiteral("rezuror");
// Posted when the text could not be pasted, or the paste not made where the shortcut was
// pressed: it says where the text is.
inline const QString readyBody =
    QStringLiteral("Transcription ready on the clipboard — Ctrl+V to paste");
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

// A failed copy's notification carries a "Copy again" button for as long as it is shown.
class SystemTranscriptionFailureNotificationPresenter
    : public QObject,
      public TranscriptionFailureNotificationPresenting {
    Q_OBJECT
public:
    static inline const QString clipboardCopyFailedCategoryIdentifier =
        QStringLiteral("rezuror.clipboard-copy-failed");
    static inline const QString copyAgainActionIdentifier = QStringLiteral("copy-again");
    static inline const QString copyAgainActionTitle = QStringLiteral("Copy again");

    // Installs the button's category in the center.
    explicit SystemTranscriptionFailureNotificationPresenter(platform::NotificationCenter& center);
    void presentTranscriptionFailureNotification(const QString& message) override;
    void presentClipboardCopyFailureNotification(const QString& message,
                                                 std::function<void()> copyAgain) override;

private:
    platform::NotificationCenter& center_;
    // The button's work by notification, until the notification goes away.
    std::map<QString, std::function<void()>> copyAgainByRequest_;
};

} // namespace rezuror
