#include "delivery/SystemTranscriptionNotificationPresenters.h"

#include "platform/foundation/Uuid.h"
#include "platform/notifications/NotificationCenter.h"

namespace rezuror {

TranscriptionReadyNotificationPresenting::~TranscriptionReadyNotificationPresenting() = default;
TranscriptionFailureNotificationPresenting::~TranscriptionFailureNotificationPresenting() = default;

SystemTranscriptionReadyNotificationPresenter::SystemTranscriptionReadyNotificationPresenter(
    platform::NotificationCenter& center)
    : center_(center)
{
}

platform::NotificationContent
SystemTranscriptionReadyNotificationPresenter::makeNotificationContent() const
{
    platform::NotificationContent content;
    content.title = TranscriptionNotificationTexts::title;
    content.body = TranscriptionNotificationTexts::readyBody;
    content.playsDefaultSound = true;
    return content;
}

void SystemTranscriptionReadyNotificationPresenter::presentTranscriptionReadyNotification()
{
    center_.add(
        platform::NotificationRequest{platform::newUpperUuidString(), makeNotificationContent()});
}

SystemTranscriptionFailureNotificationPresenter::SystemTranscriptionFailureNotificationPresenter(
    platform::NotificationCenter& center)
    : center_(center)
{
}

void SystemTranscriptionFailureNotificationPresenter::presentTranscriptionFailureNotification(
    const QString& message)
{
    platform::NotificationContent content;
    content.title = TranscriptionNotificationTexts::title;
    content.body = message;
    content.playsDefaultSound = true;
    center_.add(platform::NotificationRequest{platform::newUpperUuidString(), content});
}

} // namespace rezuror
